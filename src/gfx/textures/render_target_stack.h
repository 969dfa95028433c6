// The render-target stack: levels 0 to 8 of four colour targets and one depth target, the
// current level bound to the device; a level that names no target draws into the back buffer.
// Also the Direct3D viewport, the read-back and write-in of a texture's pixels and the copy of
// a region of one texture onto the current target. The frame and the surface
// stack push, set and pop it. Main thread only.
#pragma once

#include "gfx/textures/d3d_texture.h"

#include <cstdint>

constexpr int kRenderTargetLevels = 9;
constexpr int kRenderTargetSlots = 4;

// A new level equal to the current one, not applied; false at level 8.
bool RenderTargetStack_Push();
// Down one level (not below 0), then applies the current level.
bool RenderTargetStack_Pop();
// Colour slot 0 to 3 of the current level (slot 0 sets the depth target too), then applies;
// false for another slot.
bool RenderTargetStack_SetTarget(int slot, D3DTexture* record);
void RenderTargetStack_Apply();
int RenderTargetStack_Level();
D3DTexture* RenderTargetStack_Target(int level, int slot);
D3DTexture* RenderTargetStack_Depth(int level);
// Takes a record out of every slot of every level.
void RenderTargetStack_Forget(const D3DTexture* record);
// Back to level 0 with empty slots.
void RenderTargetStack_Reset();

// The viewport (depth 0 to 1) with an equal scissor rectangle.
void GR_D3D_SetViewport(int32_t x, int32_t y, int32_t width, int32_t height);

// width x height pixels (0xAABBGGRR, rows top first) of the record's texture from (x, y), zero
// where the rectangle leaves the texture: a managed block the caller frees with
// MemoryManager_Free. Null when the rectangle misses the texture or the read fails.
uint32_t* GR_Texture_ReadPixels(D3DTexture* record, int32_t x, int32_t y, int32_t width, int32_t height);
uint32_t* GR_Texture_ReadPixelsRect(D3DTexture* record, int32_t x, int32_t y, int32_t width, int32_t height);
// The same from the device render target.
uint32_t* GR_ReadBackBufferPixels(int32_t x, int32_t y, int32_t width, int32_t height);
// Writes width x height pixels (rows top first) into the record's texture at (x, y); the part
// outside the texture is dropped.
void GR_Texture_WritePixels(const uint32_t* pixels, D3DTexture* record, int32_t x, int32_t y, int32_t width,
    int32_t height);
// Draws the source's region (sx, sy, width, height) at (x, y) of the current target, which is
// `destination`; the matrices and the viewport are kept.
void GR_Texture_CopyRegion(D3DTexture* destination, int32_t x, int32_t y, D3DTexture* source, int32_t sx, int32_t sy,
    int32_t width, int32_t height);
