/*
 * Creates and frees texture records and keeps the table of which record each pixel-shader stage
 * holds. Both public creators go through Create, which returns a whole record or null.
 * D3DTexture_Free takes the record out of the batch, the render-target stack and the stages before
 * it releases anything. An emptied stage falls back on the white stage texture, so that one is
 * made before the device render target and freed after it.
 */
#include "gfx/d3d_texture.h"

#include "gfx/d3d_state.h"
#include "gfx/graphics_device.h"
#include "gfx/render_target_stack.h"
#include "gfx/vertex_builder.h"

#include <algorithm>
#include <memory>

uint32_t GR_D3D_MaxTextureSize = 2048;
D3DTexture* GR_D3D_WhiteStageTexture = nullptr;
D3DTexture* GR_D3D_DeviceRenderTarget = nullptr;

namespace {

// Null means that nothing is held, even though the device then shows the white stage texture. The
// table owns nothing, so a record has to leave it before it is deleted.
D3DTexture* stageTextures[kTextureStages];

bool IsStage(int stage) { return stage >= 0 && stage < kTextureStages; }

template <typename T>
void ReleaseAndNull(T*& object)
{
    if (object) object->Release();
    object = nullptr;
}

D3DTexture* Create(uint32_t width, uint32_t height, uint32_t bindFlags)
{
    if (!GR_D3D_Device) return nullptr;
    auto* record = new D3DTexture{width, height, nullptr, nullptr, nullptr};
    GpuTexture2DDesc desc = {width, height, 1, GpuFormat_R8G8B8A8_UNorm, 1, GpuUsage_Default, bindFlags};
    GpuResult result = GR_D3D_Device->CreateTexture2D(desc, &record->texture);
    GR_D3D_CheckHR(result, "GR_D3D_Device->CreateTexture2D", __FILE__, __LINE__);
    if (GpuSucceeded(result)) {
        result = GR_D3D_Device->CreateShaderResourceView(record->texture, &record->shaderView);
        GR_D3D_CheckHR(result, "GR_D3D_Device->CreateShaderResourceView", __FILE__, __LINE__);
    }
    if (GpuSucceeded(result) && (bindFlags & GpuBind_RenderTarget)) {
        result = GR_D3D_Device->CreateRenderTargetView(record->texture, &record->targetView);
        GR_D3D_CheckHR(result, "GR_D3D_Device->CreateRenderTargetView", __FILE__, __LINE__);
    }
    // Frees whatever was made before the failing call. The pointer is passed by reference and
    // nulled, so the return below then gives null.
    if (!GpuSucceeded(result)) D3DTexture_Free(record);
    return record;
}

}  // namespace

D3DTexture* D3DTexture_CreateRenderTarget(uint32_t width, uint32_t height)
{
    return Create(width, height, GpuBind_RenderTarget | GpuBind_ShaderResource);
}

D3DTexture* D3DTexture_CreateFilled(uint32_t width, uint32_t height, uint32_t colour)
{
    D3DTexture* record = Create(width, height, GpuBind_ShaderResource);
    if (!record) return nullptr;
    std::unique_ptr<uint32_t[]> pixels(new uint32_t[size_t(width) * height]);
    std::fill_n(pixels.get(), size_t(width) * height, colour);
    // The row pitch is four bytes a pixel, so a 16-pixel row takes 64.
    GpuResult result = GR_D3D_Context->UpdateSubresource(record->texture, 0, nullptr, pixels.get(), width * 4);
    GR_D3D_CheckHR(result, "GR_D3D_Context->UpdateSubresource", __FILE__, __LINE__);
    return record;
}

void D3DTexture_Free(D3DTexture*& record)
{
    if (!record) return;
    // These three calls come before the releases: GR_D3D_UnbindFromStages finds the record by its
    // shader view and would find nothing once that view was nulled.
    VertexBuilder_ForgetTexture(record);
    RenderTargetStack_Forget(record);
    GR_D3D_UnbindFromStages(record);
    ReleaseAndNull(record->targetView);
    ReleaseAndNull(record->shaderView);
    ReleaseAndNull(record->texture);
    delete record;
    record = nullptr;
}

void GR_D3D_SetMaxTextureSize(GpuFeatureLevel level) { GR_D3D_MaxTextureSize = GpuFeatureLevel_MaxTextureSize(level); }

void GR_D3D_RecreateDeviceTextures()
{
    GR_D3D_FreeDeviceTextures();
    GR_D3D_WhiteStageTexture = D3DTexture_CreateFilled(16, 16, 0xFFFFFFFF);
    GR_D3D_RecreateDeviceRenderTarget();
}

void GR_D3D_RecreateDeviceRenderTarget()
{
    D3DTexture_Free(GR_D3D_DeviceRenderTarget);
    uint32_t width = uint32_t(std::max(GR_Display.renderTarget.width, 1));
    uint32_t height = uint32_t(std::max(GR_Display.renderTarget.height, 1));
    GR_D3D_DeviceRenderTarget = D3DTexture_CreateRenderTarget(width, height);
}

// The render target goes first: it was made last.
void GR_D3D_FreeDeviceTextures()
{
    D3DTexture_Free(GR_D3D_DeviceRenderTarget);
    D3DTexture_Free(GR_D3D_WhiteStageTexture);
}

void GR_D3D_SetTextureEx(int stage, D3DTexture* record, bool force)
{
    if (!IsStage(stage) || (!force && stageTextures[stage] == record) || !GR_D3D_Context) return;
    // Reads the old table entry, so it has to stand before the assignment below.
    if (!stageTextures[stage] && record) D3DState_MarkDirty(D3DDirty_Sampler(stage));
    stageTextures[stage] = record && record->shaderView ? record : nullptr;
    const D3DTexture* shown = stageTextures[stage] ? stageTextures[stage] : GR_D3D_WhiteStageTexture;
    // Stays null when there is no white stage texture either, and the stage is then bound to
    // nothing.
    GpuShaderResourceView* view = shown ? shown->shaderView : nullptr;
    GR_D3D_Context->PSSetShaderResources(uint32_t(stage), 1, &view);
}

void GR_D3D_SetTexture(int stage, D3DTexture* record) { GR_D3D_SetTextureEx(stage, record, false); }

void GR_D3D_BindWhiteToAllStages()
{
    // Forced, because an entry that is already null would match the null asked for and skip the
    // call, whatever the device still shows.
    for (int stage = 0; stage < kTextureStages; ++stage) GR_D3D_SetTextureEx(stage, nullptr, true);
}

D3DTexture* GR_D3D_StageTexture(int stage) { return IsStage(stage) ? stageTextures[stage] : nullptr; }

// The white stage texture is shown under a stage that holds nothing, so it is looked for by view.
void GR_D3D_UnbindFromStages(const D3DTexture* record)
{
    for (int stage = 0; stage < kTextureStages; ++stage)
        if (stageTextures[stage] == record) GR_D3D_SetTextureEx(stage, nullptr, true);
    // The first loop goes by the table, the second by what the context really has bound. If a
    // stage holds the white stage texture while that is being freed, the first loop binds it
    // straight back, and only the second takes it off.
    if (!GR_D3D_Context || !record->shaderView) return;
    GpuShaderResourceView* none = nullptr;
    for (int stage = 0; stage < kTextureStages; ++stage)
        if (GR_D3D_Context->Bindings().textures[stage] == record->shaderView)
            GR_D3D_Context->PSSetShaderResources(uint32_t(stage), 1, &none);
}
