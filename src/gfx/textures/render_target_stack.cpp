/*
 * Keeps a fixed array of target sets with an index to the current one. Changes go into the array
 * first, and RenderTargetStack_Apply then hands the whole current set to the device. A push only
 * copies a level, so the device hears nothing until a set or a pop. Pixel reads and writes flush
 * the batch first, so quads already queued land before the texture is touched, and clip their
 * rectangle to the texture. The region copy draws a quad, so it borrows the matrices and hands
 * them back afterwards.
 */
#include "gfx/textures/render_target_stack.h"

#include "core/memory/memory_manager.h"
#include "gfx/batch/vertex_builder.h"
#include "gfx/device/graphics_device.h"
#include "gfx/state/transforms.h"
#include "gfx/textures/textured_quads.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace {

// Holds plain pointers and owns nothing: a record that is about to go must pass through
// RenderTargetStack_Forget, or a later apply would still use it.
struct RenderTargetLevel {
    D3DTexture* colour[kRenderTargetSlots];
    D3DTexture* depth;
};

RenderTargetLevel levels[kRenderTargetLevels];
int current = 0;

}  // namespace

bool RenderTargetStack_Push()
{
    // Refused before the copy: at level 8, levels[current + 1] would be levels[9], one past the
    // end.
    if (current == kRenderTargetLevels - 1) return false;
    // The new level names the same targets, so neither a flush nor an apply is needed here.
    levels[current + 1] = levels[current];
    ++current;
    return true;
}

bool RenderTargetStack_Pop()
{
    // Quads still queued were meant for the targets bound now; flushed after the switch they would
    // land in the outer level's.
    VertexBuilder_Flush();
    // At level 0 the index stays, the level is applied again and the answer is still true, so the
    // result does not reveal an unbalanced pop.
    if (current > 0) --current;
    RenderTargetStack_Apply();
    return true;
}

bool RenderTargetStack_SetTarget(int slot, D3DTexture* record)
{
    VertexBuilder_Flush();
    if (slot < 0 || slot >= kRenderTargetSlots) return false;
    levels[current].colour[slot] = record;
    // Depth follows slot 0 only, so a null record there clears the depth target as well.
    if (slot == 0) levels[current].depth = record;
    RenderTargetStack_Apply();
    return true;
}

// Targets get their GPU resources here if they have none; a target must not be sampled while
// it is drawn into, so it leaves every stage.
void RenderTargetStack_Apply()
{
    // Without a context the change stays in the array, where a later apply finds it.
    if (!GR_D3D_Context) return;
    GpuRenderTargetView* views[kRenderTargetSlots] = {};
    bool any = false;
    for (int slot = 0; slot < kRenderTargetSlots; ++slot) {
        D3DTexture* record = levels[current].colour[slot];
        if (!record) continue;
        D3DTexture_EnsureGPU(record, false, kMipSettingIgnore);
        // Marked when the target is bound, since the draws that follow do not pass through here.
        if (record->gpuFlags & D3DTextureGpu_Multisampled) record->gpuFlags |= D3DTextureGpu_Unresolved;
        // A record without a target view leaves its slot null and does not set `any`, so it does
        // not hold off the back-buffer fallback.
        if (!record->targetView) continue;
        GR_D3D_UnbindFromStages(record);
        views[slot] = record->targetView;
        any = true;
    }
    GpuDepthStencilView* depth = nullptr;
    if (D3DTexture* record = levels[current].depth) {
        D3DTexture_EnsureGPU(record, false, kMipSettingIgnore);
        depth = record->depthView;
    }
    // A level with only a depth view does not fall back: it is bound without a colour target.
    if (!any && !depth) views[0] = GR_D3D_BackBufferView();
    // All four slots are passed, nulls included, so that targets of the previous level do not stay
    // bound.
    GR_D3D_Context->OMSetRenderTargets(kRenderTargetSlots, views, depth);
}

int RenderTargetStack_Level() { return current; }

// Neither index is checked: the caller keeps the level within 0 to 8 and the slot within 0 to 3.
D3DTexture* RenderTargetStack_Target(int level, int slot) { return levels[level].colour[slot]; }

D3DTexture* RenderTargetStack_Depth(int level) { return levels[level].depth; }

// Levels above the current one are searched too, as a pop leaves their records in place. Only the
// array changes; the device keeps its binding until the next apply.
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

namespace {

struct ViewportRect {
    int32_t x, y, width, height;
};

ViewportRect storedViewport;

// The part of a rectangle that lies on the record; empty (right <= left) when none does.
GpuRect Overlap(const D3DTexture* record, int32_t x, int32_t y, int32_t width, int32_t height)
{
    // Summed in 64 bits so that a large x plus the width cannot wrap. On a record 100 wide, x =
    // -10 with width 30 gives 0 to 20, while x = 120 gives left 120 and right 100, which is empty.
    int64_t right = std::min<int64_t>(int64_t(x) + width, record->width);
    int64_t bottom = std::min<int64_t>(int64_t(y) + height, record->height);
    // A rectangle wholly to the left, such as x = -50 with width 30, ends at -20; clamped to 0 it
    // meets left 0 and counts as empty.
    return {std::max(x, 0), std::max(y, 0), int32_t(std::max<int64_t>(right, 0)), int32_t(std::max<int64_t>(bottom, 0))};
}

bool IsEmpty(const GpuRect& r) { return r.right <= r.left || r.bottom <= r.top; }

}  // namespace

void GR_D3D_SetViewport(int32_t x, int32_t y, int32_t width, int32_t height)
{
    // Stored before the context check, because GR_Texture_CopyRegion sets the viewport from this
    // copy when it ends.
    storedViewport = {x, y, width, height};
    if (!GR_D3D_Context) return;
    GR_D3D_Context->RSSetViewport({float(x), float(y), float(width), float(height)});
    GR_D3D_Context->RSSetScissorRect({x, y, x + width, y + height});
}

// The staging texture holds only the overlap; the zero margins are filled on the CPU.
uint32_t* GR_Texture_ReadPixels(D3DTexture* record, int32_t x, int32_t y, int32_t width, int32_t height)
{
    VertexBuilder_Flush();
    if (!record || !GR_D3D_Device || width <= 0 || height <= 0) return nullptr;
    GpuRect overlap = Overlap(record, x, y, width, height);
    if (IsEmpty(overlap)) return nullptr;
    D3DTexture_EnsureGPU(record, true, kMipSettingIgnore);
    if (!record->texture) return nullptr;
    uint32_t columns = uint32_t(overlap.right - overlap.left), rows = uint32_t(overlap.bottom - overlap.top);
    GpuTexture2DDesc desc = {columns, rows, 1, GpuFormat_R8G8B8A8_UNorm, 1, GpuUsage_Staging, 0};
    GpuTexture2D* staging = nullptr;
    GpuResult result = GR_D3D_Device->CreateTexture2D(desc, &staging);
    GR_D3D_CheckHR(result, "GR_D3D_Device->CreateTexture2D", __FILE__, __LINE__);
    if (!GpuSucceeded(result)) return nullptr;
    GpuBox box = {uint32_t(overlap.left), uint32_t(overlap.top), uint32_t(overlap.right), uint32_t(overlap.bottom)};
    GR_D3D_Context->CopySubresourceRegion(staging, 0, 0, record->texture, &box);
    GpuMapped mapped = {};
    result = GR_D3D_Context->Map(staging, GpuMap_Read, &mapped);
    GR_D3D_CheckHR(result, "GR_D3D_Context->Map", __FILE__, __LINE__);
    uint32_t* pixels = nullptr;
    if (GpuSucceeded(result)) {
        // Sized for the whole rectangle asked for. Only the overlap is written below, so the zeros
        // of the margins have to come from this allocation.
        pixels = static_cast<uint32_t*>(MemoryManager_AllocArray(uint64_t(width) * uint64_t(height), 4));
        for (uint32_t row = 0; pixels && row < rows; ++row) {
            const uint8_t* from = static_cast<const uint8_t*>(mapped.data) + size_t(row) * mapped.rowPitch;
            // Mapped rows step by rowPitch bytes, the result by `width` pixels. With x = -10, y =
            // -5 and width 30, the first overlap row starts at 5 * 30 + 10 = 160.
            size_t to = size_t(overlap.top - y + int32_t(row)) * size_t(width) + size_t(overlap.left - x);
            std::memcpy(pixels + to, from, size_t(columns) * 4);
        }
        GR_D3D_Context->Unmap(staging);
    }
    // Reached after a failed map or allocation too, so the staging texture does not leak.
    staging->Release();
    return pixels;
}

uint32_t* GR_Texture_ReadPixelsRect(D3DTexture* record, int32_t x, int32_t y, int32_t width, int32_t height)
{
    return GR_Texture_ReadPixels(record, x, y, width, height);
}

uint32_t* GR_ReadBackBufferPixels(int32_t x, int32_t y, int32_t width, int32_t height)
{
    return GR_Texture_ReadPixels(GR_D3D_DeviceRenderTarget, x, y, width, height);
}

void GR_Texture_WritePixels(const uint32_t* pixels, D3DTexture* record, int32_t x, int32_t y, int32_t width,
    int32_t height)
{
    VertexBuilder_Flush();
    if (!pixels || !record || !GR_D3D_Context || width <= 0 || height <= 0) return;
    GpuRect overlap = Overlap(record, x, y, width, height);
    if (IsEmpty(overlap)) return;
    D3DTexture_EnsureGPU(record, true, kMipSettingIgnore);
    if (!record->texture) return;
    uint32_t pitch = uint32_t(width) * 4;
    // A rectangle wholly inside goes up in one update; a clipped one goes row by row from the
    // first visible pixel of each row.
    if (overlap.left == x && overlap.top == y && overlap.right - x == width && overlap.bottom - y == height) {
        GpuBox box = {uint32_t(x), uint32_t(y), uint32_t(x + width), uint32_t(y + height)};
        GR_D3D_CheckHR(GR_D3D_Context->UpdateSubresource(record->texture, 0, &box, pixels, pitch),
            "GR_D3D_Context->UpdateSubresource", __FILE__, __LINE__);
        return;
    }
    for (int32_t row = overlap.top; row < overlap.bottom; ++row) {
        const uint32_t* from = pixels + size_t(row - y) * size_t(width) + size_t(overlap.left - x);
        GpuBox box = {uint32_t(overlap.left), uint32_t(row), uint32_t(overlap.right), uint32_t(row + 1)};
        GpuResult result = GR_D3D_Context->UpdateSubresource(record->texture, 0, &box, from, pitch);
        GR_D3D_CheckHR(result, "GR_D3D_Context->UpdateSubresource", __FILE__, __LINE__);
    }
}

void GR_Texture_CopyRegion(D3DTexture* destination, int32_t x, int32_t y, D3DTexture* source, int32_t sx, int32_t sy,
    int32_t width, int32_t height)
{
    // The source's sizes are divisors further down, so zero is turned away here.
    if (!destination || !source || source->width == 0 || source->height == 0) return;
    // Quads queued earlier belong to the matrices in force now and must be drawn before the view
    // changes.
    VertexBuilder_Flush();
    Matrix view = GR_GetMatrix(MatrixSlot_View), projection = GR_GetMatrix(MatrixSlot_Projection);
    Matrix world = GR_GetMatrix(MatrixSlot_World);
    GR_SetView2D(0, 0, float(destination->width), float(destination->height), 0);
    float sw = float(source->width), sh = float(source->height);
    // The far edges in 64 bits: a corner at an int32 end plus a size passes it.
    float left = float(x), top = float(y), right = float(int64_t(x) + width), bottom = float(int64_t(y) + height);
    const float corners[8] = {left, top, right, top, right, bottom, left, bottom};
    const uint32_t white[4] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
    // Texture coordinates are fractions of the source: sx = 64 with width 32 on a source 256 wide
    // gives 0.25 to 0.375.
    GR_Texture_EmitQuad(source, corners, float(sx) / sw, float(sy) / sh, float(int64_t(sx) + width) / sw,
        float(int64_t(sy) + height) / sh, white);
    // The quad has to be drawn while the copy's own view is set; left in the batch, it would be
    // drawn with the matrices put back below.
    VertexBuilder_Flush();
    GR_SetMatrix(MatrixSlot_View, view);
    GR_SetMatrix(MatrixSlot_Projection, projection);
    GR_SetMatrix(MatrixSlot_World, world);
    GR_D3D_SetViewport(storedViewport.x, storedViewport.y, storedViewport.width, storedViewport.height);
}
