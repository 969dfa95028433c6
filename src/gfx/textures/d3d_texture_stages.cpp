// The device's own textures and the binding of records to the eight pixel-shader stages.
#include "gfx/textures/d3d_texture.h"

#include "core/consoles/console.h"
#include "gfx/device/debug_overlay.h"
#include "gfx/device/graphics_device.h"
#include "gfx/state/d3d_state.h"
#include "gfx/textures/render_target_stack.h"

#include <algorithm>
#include <memory>

// Holds 2048 until GR_D3D_SetMaxTextureSize replaces it with the limit of the feature level.
uint32_t GR_D3D_MaxTextureSize = 2048;
D3DTexture* GR_D3D_WhiteStageTexture = nullptr;
D3DTexture* GR_D3D_DeviceRenderTarget = nullptr;
// Counts bindings made by GR_D3D_SetTextureEx; requests it skips and the clearing in
// GR_D3D_UnbindFromStages are not counted.
uint64_t GR_D3D_TextureBindCount = 0;

namespace {

// The record each stage was last given. Null means the stage was given none or the record had no
// view, and the white texture stands in.
D3DTexture* stageTextures[kTextureStages];

bool IsTextureStage(int stage) { return stage >= 0 && stage < kTextureStages; }

// A target of the current level must not be sampled while it is drawn into.
bool IsTargetOfCurrentLevel(const D3DTexture* record)
{
    int level = RenderTargetStack_Level();
    // At level 0 there is no pushed target to compare with, so every record passes.
    if (level == 0 || record == nullptr) return false;
    if (RenderTargetStack_Depth(level) == record) {
        DebugConsolePrintf("Trying to set texture that is also bound as depth buffer - bailing...\n");
        return true;
    }
    for (int slot = 0; slot < kRenderTargetSlots; ++slot) {
        if (RenderTargetStack_Target(level, slot) == record) {
            DebugConsolePrintf("Trying to set texture that is also bound as surface - bailing...\n");
            return true;
        }
    }
    return false;
}

GpuShaderResourceView* WhiteView()
{
    // Comes before the null check because D3DTexture_EnsureGPU accepts a null record. The view is
    // null when the white texture does not exist.
    D3DTexture_EnsureGPU(GR_D3D_WhiteStageTexture, true, kMipSettingIgnore);
    return GR_D3D_WhiteStageTexture != nullptr ? GR_D3D_WhiteStageTexture->shaderView : nullptr;
}

}  // namespace

D3DTexture* D3DTexture_CreateRenderTarget(uint32_t width, uint32_t height)
{
    if (GR_D3D_Device == nullptr) return nullptr;
    uint32_t flags = D3DTextureCreate_RenderTarget | D3DTextureCreate_Depth | D3DTextureCreate_KeepOnFlush;
    D3DTexture* record = D3DTexture_Create(width, height, 1, flags, D3DTextureFormat_RGBA8);
    D3DTexture_EnsureGPU(record, true, kMipSettingIgnore);
    if (record->texture == nullptr) D3DTexture_Free(record);
    return record;
}

D3DTexture* D3DTexture_CreateFilled(uint32_t width, uint32_t height, uint32_t colour)
{
    if (GR_D3D_Device == nullptr) return nullptr;
    D3DTexture* record = D3DTexture_Create(width, height, 1, 0, D3DTextureFormat_RGBA8);
    // The fill must come before D3DTexture_EnsureGPU, which uploads record->pixels. It uses the
    // record's own size, the one its pixels belong to.
    std::fill_n(record->pixels, size_t(record->width) * record->height, colour);
    D3DTexture_EnsureGPU(record, true, kMipSettingIgnore);
    if (record->texture == nullptr) D3DTexture_Free(record);
    return record;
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
    // The clamp to 1 is done on signed values: a display size of 0 gives a 1 x 1 target, and a
    // negative one cannot wrap to a huge unsigned side.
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

// Binds a record, or white for null, to one stage. Without `force` a record already on the stage,
// or one being drawn into at the current level, is skipped. `force` passes over both checks and
// rebinds even if the table says nothing changed.
void GR_D3D_SetTextureEx(int stage, D3DTexture* record, bool force)
{
    if (!IsTextureStage(stage)) return;
    if (!force && (stageTextures[stage] == record || IsTargetOfCurrentLevel(record))) return;
    if (GR_D3D_Context == nullptr) return;
    // Looks at the old entry, so it has to run before the table is overwritten.
    if (stageTextures[stage] == nullptr && record != nullptr) D3DState_MarkDirty(D3DDirty_Sampler(stage));
    stageTextures[stage] = record;
    GpuShaderResourceView* view = nullptr;
    if (record == nullptr) {
        view = WhiteView();
    } else {
        // Uses the mip setting applied to this stage, so binding can rebuild the texture, and it
        // resolves a multisampled target before it is sampled.
        D3DTexture_EnsureGPU(record, true, RenderStates.GetAppliedSamplerState(stage, SamplerState_MipUse));
        view = record->shaderView;
        if (view == nullptr) {
            view = WhiteView();
            // Forgetting the record lets the next GR_D3D_SetTexture with it try again instead of
            // being skipped as already bound.
            stageTextures[stage] = nullptr;
        }
    }
    GR_D3D_Context->PSSetShaderResources(uint32_t(stage), 1, &view);
    ++GR_D3D_TextureBindCount;
    ++DebugOverlay_Stats.textureSwitches;
}

void GR_D3D_SetTexture(int stage, D3DTexture* record) { GR_D3D_SetTextureEx(stage, record, false); }

void GR_D3D_BindWhiteToAllStages()
{
    // Forced because a stage already listed as null would otherwise be skipped, whatever the
    // device has bound there.
    for (int stage = 0; stage < kTextureStages; ++stage) GR_D3D_SetTextureEx(stage, nullptr, true);
}

D3DTexture* GR_D3D_StageTexture(int stage) { return IsTextureStage(stage) ? stageTextures[stage] : nullptr; }

// The white stage texture is shown under a stage that holds nothing, so it is looked for by view.
void GR_D3D_UnbindFromStages(const D3DTexture* record)
{
    for (int stage = 0; stage < kTextureStages; ++stage)
        if (stageTextures[stage] == record) GR_D3D_SetTextureEx(stage, nullptr, true);
    if (GR_D3D_Context == nullptr || record->shaderView == nullptr) return;
    GpuShaderResourceView* none = nullptr;
    for (int stage = 0; stage < kTextureStages; ++stage)
        if (GR_D3D_Context->Bindings().textures[stage] == record->shaderView)
            GR_D3D_Context->PSSetShaderResources(uint32_t(stage), 1, &none);
}
