/*
 * Keeps a fixed stack of render-target levels and binds the current one to the device context.
 * SetTarget and Pop flush the vertex builder before they change anything, then rebind through
 * RenderTargetStack_Apply; Push only copies the level, so the binding stays right without a
 * rebind. Viewport setting and pixel readback sit beside it.
 */
#include "gfx/render_target_stack.h"

#include "core/memory_manager.h"
#include "gfx/graphics_device.h"
#include "gfx/vertex_builder.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace {

struct RenderTargetLevel {
    D3DTexture* colour[kRenderTargetSlots];
    D3DTexture* depth;
};

RenderTargetLevel levels[kRenderTargetLevels];
int current = 0;

}  // namespace

bool RenderTargetStack_Push()
{
    // A full stack refuses the push and leaves the current level as it is.
    if (current == kRenderTargetLevels - 1) return false;
    levels[current + 1] = levels[current];
    ++current;
    return true;
}

bool RenderTargetStack_Pop()
{
    VertexBuilder_Flush();
    // At level 0 there is nothing to drop, but the targets are still bound again.
    if (current > 0) --current;
    RenderTargetStack_Apply();
    return true;
}

bool RenderTargetStack_SetTarget(int slot, D3DTexture* record)
{
    VertexBuilder_Flush();
    if (slot < 0 || slot >= kRenderTargetSlots) return false;
    levels[current].colour[slot] = record;
    // The depth record follows slot 0, so clearing slot 0 clears it too.
    if (slot == 0) levels[current].depth = record;
    RenderTargetStack_Apply();
    return true;
}

// Records carry no depth views yet, so a level binds colour targets only.
void RenderTargetStack_Apply()
{
    if (!GR_D3D_Context) return;
    GpuRenderTargetView* views[kRenderTargetSlots] = {};
    bool any = false;
    for (int slot = 0; slot < kRenderTargetSlots; ++slot) {
        D3DTexture* record = levels[current].colour[slot];
        if (!record || !record->targetView) continue;
        // In Direct3D a texture cannot be sampled and rendered to at once, so it leaves the
        // texture stages before it is bound as a target.
        GR_D3D_UnbindFromStages(record);
        views[slot] = record->targetView;
        any = true;
    }
    // The back buffer stands in only when no slot has a view; with a view in slot 1 alone, slot 0
    // stays empty.
    if (!any) views[0] = GR_D3D_BackBufferView();
    GR_D3D_Context->OMSetRenderTargets(kRenderTargetSlots, views, nullptr);
}

int RenderTargetStack_Level() { return current; }

D3DTexture* RenderTargetStack_Target(int level, int slot) { return levels[level].colour[slot]; }

D3DTexture* RenderTargetStack_Depth(int level) { return levels[level].depth; }

// Clears the record from every level, those above the current one included, but does not rebind;
// the context keeps its views until the next RenderTargetStack_Apply.
void RenderTargetStack_Forget(const D3DTexture* record)
{
    for (RenderTargetLevel& level : levels) {
        for (D3DTexture*& slot : level.colour)
            if (slot == record) slot = nullptr;
        if (level.depth == record) level.depth = nullptr;
    }
}

void RenderTargetStack_Reset()
{
    std::fill(std::begin(levels), std::end(levels), RenderTargetLevel{});
    current = 0;
}

void GR_D3D_SetViewport(int32_t x, int32_t y, int32_t width, int32_t height)
{
    if (!GR_D3D_Context) return;
    GR_D3D_Context->RSSetViewport({float(x), float(y), float(width), float(height)});
    // The scissor rectangle takes edges, not a size: x 10 with width 100 gives a right edge of
    // 110.
    GR_D3D_Context->RSSetScissorRect({x, y, x + width, y + height});
}

uint32_t* GR_Texture_ReadPixels(D3DTexture* record, int32_t x, int32_t y, int32_t width, int32_t height)
{
    VertexBuilder_Flush();
    if (!record || !record->texture || width <= 0 || height <= 0) return nullptr;
    int64_t left = std::max(x, 0), top = std::max(y, 0);
    // The sum is taken in 64 bits, so a large x plus width cannot overflow before it is clipped.
    int64_t right = std::min<int64_t>(int64_t(x) + width, record->width);
    int64_t bottom = std::min<int64_t>(int64_t(y) + height, record->height);
    // An area wholly outside the texture gives null, not an empty block.
    if (right <= left || bottom <= top) return nullptr;
    // The CPU cannot map an ordinary render target, so the pixels go through a staging texture
    // sized for the whole requested area.
    GpuTexture2DDesc desc = {uint32_t(width), uint32_t(height), 1, GpuFormat_R8G8B8A8_UNorm, 1, GpuUsage_Staging, 0};
    GpuTexture2D* staging = nullptr;
    GpuResult result = GR_D3D_Device->CreateTexture2D(desc, &staging);
    GR_D3D_CheckHR(result, "GR_D3D_Device->CreateTexture2D", __FILE__, __LINE__);
    if (!GpuSucceeded(result)) return nullptr;
    GpuBox box = {uint32_t(left), uint32_t(top), uint32_t(right), uint32_t(bottom)};
    GR_D3D_Context->CopySubresourceRegion(staging, 0, 0, record->texture, &box);
    GpuMapped mapped = {};
    result = GR_D3D_Context->Map(staging, GpuMap_Read, &mapped);
    GR_D3D_CheckHR(result, "GR_D3D_Context->Map", __FILE__, __LINE__);
    uint32_t* pixels = nullptr;
    if (GpuSucceeded(result)) {
        // The block has the requested size, not the clipped one, and passes to the caller.
        pixels = static_cast<uint32_t*>(MM_Alloc(uint64_t(width) * uint64_t(height) * 4, true));
        size_t columns = size_t(right - left);
        for (int64_t row = top; row < bottom; ++row) {
            // The mapped rows start at the clipped top and are rowPitch bytes apart, which can be
            // more than the pixels need.
            const uint8_t* from = static_cast<const uint8_t*>(mapped.data) + size_t(row - top) * mapped.rowPitch;
            // Clipped pixels keep their place in the request: with x = -2 and width 4, left is 0
            // and right is 2, so two pixels are copied to columns 2 and 3.
            std::memcpy(pixels + size_t(row - y) * size_t(width) + size_t(left - x), from, columns * 4);
        }
        GR_D3D_Context->Unmap(staging);
    }
    staging->Release();
    return pixels;
}

// Reads the device render target that frames are drawn into, not the swap chain's own buffer.
uint32_t* GR_ReadBackBufferPixels(int32_t x, int32_t y, int32_t width, int32_t height)
{
    VertexBuilder_Flush();
    return GR_Texture_ReadPixels(GR_D3D_DeviceRenderTarget, x, y, width, height);
}
