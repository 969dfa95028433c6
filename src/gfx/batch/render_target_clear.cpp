#include "gfx/batch/render_target_clear.h"

#include "gfx/batch/vertex_builder.h"
#include "gfx/device/graphics_device.h"
#include "gfx/state/d3d_state.h"
#include "gfx/state/transforms.h"

#include <cstring>

namespace {

struct ClearTargets {
    GpuRenderTargetView* colour[kGpuRenderTargetSlots];
    uint32_t colourCount;
    GpuDepthStencilView* depth;
    float width, height;
};

// What the current level binds: its colour targets in slot order and its depth target.
ClearTargets BoundTargets()
{
    const GpuBindings& bound = GR_D3D_Context->Bindings();
    ClearTargets targets = {};
    for (GpuRenderTargetView* view : bound.renderTargets) {
        if (view) targets.colour[targets.colourCount++] = view;
    }
    targets.depth = bound.depthStencil;
    const GpuTextureView* sized = targets.colourCount ? static_cast<const GpuTextureView*>(targets.colour[0])
                                                      : static_cast<const GpuTextureView*>(targets.depth);
    if (sized) {
        targets.width = float(sized->Texture()->Desc().width);
        targets.height = float(sized->Texture()->Desc().height);
    }
    return targets;
}

// The device's clears reach the whole view whatever the write masks say, so the state block and
// the state objects built from it are left as they are for the next draw.
void ClearWholeTargets(const ClearTargets& targets, uint32_t colour, float depth, uint32_t stencil, uint32_t flags)
{
    if (flags & ClearFlag_Colour) {
        float rgba[4];
        for (int channel = 0; channel < 4; ++channel) rgba[channel] = float((colour >> (8 * channel)) & 0xFF) / 255.0f;
        for (uint32_t i = 0; i < targets.colourCount; ++i)
            GR_D3D_Context->ClearRenderTargetView(targets.colour[i], rgba);
    }
    if ((flags & ClearFlag_DepthStencil) && targets.depth) {
        GR_D3D_Context->ClearDepthStencilView(targets.depth, GpuClear_Depth | GpuClear_Stencil, depth,
                                              uint8_t(stencil & 0xFF));
    }
}

void DrawClearQuad(uint32_t colour, float depth)
{
    auto* vertices =
        static_cast<ColourVertex*>(VertexBuilder_Alloc(PrimitiveKind_TriangleStrip, nullptr, VertexFormat_Colour, 4));
    if (!vertices) return;
    const float corners[4][2] = {{-1.0f, -1.0f}, {-1.0f, 1.0f}, {1.0f, -1.0f}, {1.0f, 1.0f}};
    for (int i = 0; i < 4; ++i) vertices[i] = {corners[i][0], corners[i][1], depth, colour};
    VertexBuilder_Flush();
}

// Each colour target in turn is bound alone (with the depth target), then the level's bindings
// come back; the views are held meanwhile so that unbinding cannot free them.
void DrawOnEachTarget(const ClearTargets& targets, uint32_t colour, float depth)
{
    GpuBindings bound = GR_D3D_Context->Bindings();
    for (GpuRenderTargetView* view : bound.renderTargets) {
        if (view) view->AddRef();
    }
    for (uint32_t i = 0; i < targets.colourCount; ++i) {
        GR_D3D_Context->OMSetRenderTargets(1, &targets.colour[i], targets.depth);
        DrawClearQuad(colour, depth);
    }
    GR_D3D_Context->OMSetRenderTargets(kGpuRenderTargetSlots, bound.renderTargets, bound.depthStencil);
    for (GpuRenderTargetView* view : bound.renderTargets) {
        if (view) view->Release();
    }
}

// The stencil is kept out of the quad's depth-stencil state so that the clear never changes it.
void ClearViewport(const ClearTargets& targets, uint32_t colour, float depth, uint32_t flags)
{
    Matrix saved[3] = {GR_GetMatrix(MatrixSlot_World), GR_GetMatrix(MatrixSlot_View),
                       GR_GetMatrix(MatrixSlot_Projection)};
    Matrix identity;
    Matrix_SetIdentity(&identity);
    GR_SetMatrix(MatrixSlot_World, identity);
    GR_SetMatrix(MatrixSlot_View, identity);
    GR_SetMatrix(MatrixSlot_Projection, identity);
    D3DState_Save();
    D3DStateBlock& b = StateBlock;
    b.cullMode = 0;
    b.alphaTestEnable = false;
    b.blendEnable = false;
    b.colourWriteMask = (flags & ClearFlag_Colour) ? 15 : 0;
    bool depthToo = (flags & ClearFlag_DepthStencil) != 0;
    b.depthEnable = depthToo;
    b.depthFunc = GpuComparison_Always;
    b.depthWrite = depthToo;
    b.stencilEnable = false;
    D3DState_MarkDirty(D3DDirty_Blend | D3DDirty_DepthStencil | D3DDirty_Rasterizer | D3DDirty_PixelConstants);
    if (targets.colourCount > 1) {
        DrawOnEachTarget(targets, colour, depth);
    } else {
        DrawClearQuad(colour, depth);
    }
    GR_SetMatrices(&saved[0], &saved[1], &saved[2]);
    D3DState_Restore();
}

}  // namespace

void GR_Clear(uint32_t colour, float depth, uint32_t stencil, uint32_t flags)
{
    if (!GR_D3D_Device || (flags & (ClearFlag_Colour | ClearFlag_DepthStencil)) == 0) return;
    ClearTargets targets = BoundTargets();
    if (targets.colourCount == 0 && !targets.depth) return;
    const GpuViewport& viewport = GR_D3D_Context->Bindings().viewport;
    if (viewport.x == 0.0f && viewport.y == 0.0f && viewport.width == targets.width &&
        viewport.height == targets.height) {
        ClearWholeTargets(targets, colour, depth, stencil, flags);
    } else {
        ClearViewport(targets, colour, depth, flags);
    }
}
