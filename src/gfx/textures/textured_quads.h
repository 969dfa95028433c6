// The textured-quad primitives: the one road by which sprites, backgrounds, fonts, surfaces and
// tiles reach the vertex batch, either a whole texture named by its id or a texture-page entry
// (one image's rectangle on a page). Each builds quads of the textured 2D format with texture
// coordinates, corner colours, rotation (radians) and clipping. Main thread only. Each returns
// false when it drew nothing for want of a texture; a tiled draw never asks for more than
// kMaxTiles quads in one call.
#pragma once

#include "gfx/textures/d3d_texture.h"

#include <cstdint>
#include <limits>

// A TPAG entry as it lies in the game data image; all fields 16-bit signed.
struct TexturePageEntry {
    int16_t sourceX, sourceY, sourceWidth, sourceHeight;
    int16_t targetX, targetY, targetWidth, targetHeight;
    int16_t boundingWidth, boundingHeight;
    int16_t textureId;
};
static_assert(sizeof(TexturePageEntry) == 22);

constexpr int64_t kMaxTiles = 65536;

// An entry's rectangles in floats for the texture it is drawn with, kept by a caller that draws
// the entry again and again (a sprite, one per frame), so a draw converts none of its 16-bit
// fields. It holds the fields and texel size it was made from and is made again whenever the
// entry or its texture differs from them, so no change to either can leave it stale. One not yet
// made holds a texel size no texture has, so that it is never taken for made.
struct PageQuad {
    int16_t fields[8];  // sourceX to targetHeight, as the entry held them
    float texelWidth = std::numeric_limits<float>::quiet_NaN(), texelHeight = std::numeric_limits<float>::quiet_NaN();
    float targetX, targetY, targetWidth, targetHeight;
    float uL, vT, uR, vB;
};

bool GR_Texture_Draw(int32_t id, float xOrigin, float yOrigin, float x, float y, float xScale, float yScale,
    float angle, uint32_t colour, float alpha);
bool GR_TPE_Draw(TexturePageEntry* entry, float xOrigin, float yOrigin, float x, float y, float xScale, float yScale,
    float angle, uint32_t colour, float alpha);
bool GR_Texture_DrawSimple(int32_t id, float x, float y);
bool GR_TPE_DrawSimple(TexturePageEntry* entry, float x, float y);
bool GR_Texture_DrawPart(int32_t id, float left, float top, float width, float height, float x, float y,
    float xScale, float yScale, float angle, uint32_t colour, float alpha);
bool GR_TPE_DrawPart(TexturePageEntry* entry, float left, float top, float width, float height, float x, float y,
    float xScale, float yScale, float angle, uint32_t colour, float alpha);
// Colours top-left, top-right, bottom-right, bottom-left.
bool GR_Texture_DrawGeneral(int32_t id, float left, float top, float width, float height, float x, float y,
    float xScale, float yScale, float angle, const uint32_t colours[4], float alpha);
bool GR_TPE_DrawGeneral(TexturePageEntry* entry, float left, float top, float width, float height, float x, float y,
    float xScale, float yScale, float angle, const uint32_t colours[4], float alpha);
bool GR_Texture_DrawTiled(int32_t id, float xOrigin, float yOrigin, float x, float y, float xScale, float yScale,
    bool tileX, bool tileY, float areaLeft, float areaTop, float areaWidth, float areaHeight, uint32_t colour,
    float alpha);
bool GR_TPE_DrawTiled(TexturePageEntry* entry, float xOrigin, float yOrigin, float x, float y, float xScale,
    float yScale, bool tileX, bool tileY, uint32_t colour, float alpha);
// Corners (x, y) pairs top-left, top-right, bottom-right, bottom-left.
bool GR_TPE_DrawPos(TexturePageEntry* entry, const float corners[8], uint32_t colour, float alpha);
// Six triangle-list vertices of a quad; corners and colours top-left, top-right, bottom-right,
// bottom-left.
void GR_Texture_EmitQuad(D3DTexture* native, const float corners[8], float uL, float vT, float uR, float vB,
    const uint32_t colours[4]);
