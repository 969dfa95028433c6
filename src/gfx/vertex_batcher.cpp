/*
 * Clears the colour targets and the depth-stencil view that the device context has bound, each as
 * the target bits ask. Without a context it does nothing.
 */
#include "gfx/vertex_batcher.h"

#include "gfx/graphics_device.h"

void VertexBuilder_Flush() {}

void VertexBuilder_EndFrame() {}

void GR_Clear(uint32_t colour, float depth, uint32_t stencil, uint32_t targets)
{
    if (!GR_D3D_Context) return;
    VertexBuilder_Flush();
    const GpuBindings& bound = GR_D3D_Context->Bindings();
    if (targets & GR_ClearColour) {
        // The lowest byte is red and the highest alpha, so 0xFF0000FF clears to opaque red: 1, 0,
        // 0, 1.
        const float rgba[4] = {float(colour & 0xFF) / 255.0f, float((colour >> 8) & 0xFF) / 255.0f,
                               float((colour >> 16) & 0xFF) / 255.0f, float(colour >> 24) / 255.0f};
        for (GpuRenderTargetView* view : bound.renderTargets) GR_D3D_Context->ClearRenderTargetView(view, rgba);
    }
    uint32_t depthFlags = (targets & GR_ClearDepth ? uint32_t(GpuClear_Depth) : 0u) |
                          (targets & GR_ClearStencil ? uint32_t(GpuClear_Stencil) : 0u);
    GR_D3D_Context->ClearDepthStencilView(bound.depthStencil, depthFlags, depth, uint8_t(stencil));
}

void GR_SetView2D(float, float, float, float, float) {}
