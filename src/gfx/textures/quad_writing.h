// One textured quad into the batch: its corners placed and turned, its reservation and its
// vertices, and a page entry's kept quad drawn through them. Inline, shared by the textured-quad
// primitives and the sprite path, which draws them by the thousand: there the calls cost more than
// their work. Main thread only.
#pragma once

#include "gfx/batch/vertex_builder.h"
#include "gfx/state/draw_state.h"
#include "gfx/textures/texture_table.h"
#include "gfx/textures/textured_quads.h"

#include <bit>
#include <cmath>
#include <cstring>

// Corners top-left, top-right, bottom-right, bottom-left.
struct GR_Quad {
    float x[4], y[4];
};

struct GR_QuadUV {
    float uL, vT, uR, vB;
};

constexpr float GR_QuadRotationThreshold = 0.001f;

// The rectangle (left, top)-(right, bottom) around the pivot, turned by the cosine and sine.
// Inline, so the unturned rectangle's constant cosine and sine fold into its sums.
[[gnu::always_inline]] inline GR_Quad GR_Quad_Turned(float px, float py, float left, float top, float right,
    float bottom, float c, float s)
{
    const float dx[4] = {left, right, right, left}, dy[4] = {top, top, bottom, bottom};
    GR_Quad quad;
    // Unrolled: kept as a loop, the corners go through memory on the sprite path.
#pragma GCC unroll 4
    for (int i = 0; i < 4; ++i) {
        quad.x[i] = px + c * dx[i] + s * dy[i];
        quad.y[i] = py - s * dx[i] + c * dy[i];
    }
    return quad;
}

// The rectangle turned by the angle unless it is below the threshold: the unturned one, the most
// common, with no call for its cosine and sine.
[[gnu::always_inline]] inline GR_Quad GR_Quad_Place(float px, float py, float left, float top, float right,
    float bottom, float angle, float threshold)
{
    if (std::fabs(angle) < threshold) return GR_Quad_Turned(px, py, left, top, right, bottom, 1.0f, 0.0f);
    return GR_Quad_Turned(px, py, left, top, right, bottom, std::cos(angle), std::sin(angle));
}

// Room for a quad in the standard order (top-left, top-right, bottom-right; bottom-right,
// bottom-left, top-left): its four corners, which the batch draws through its shared quad indices.
[[gnu::always_inline]] inline TexturedVertex* GR_Quad_Reserve(D3DTexture* native)
{
    return static_cast<TexturedVertex*>(VertexBuilder_AllocQuads(native, VertexFormat_Textured, 1));
}

// Unrolled, each corner's values straight from the quad: through a corner table the sprite path
// spends about 4% more of its own time. Streamed: the device reads the vertices next, not this code.
[[gnu::always_inline]] inline void GR_Quad_Write(TexturedVertex* out, const GR_Quad& quad, const GR_QuadUV& uv,
    const uint32_t colours[4])
{
    const uint32_t z = std::bit_cast<uint32_t>(GR_DrawDepth);
    const float us[4] = {uv.uL, uv.uR, uv.uR, uv.uL}, vs[4] = {uv.vT, uv.vT, uv.vB, uv.vB};
#pragma GCC unroll 4
    for (int i = 0; i < 4; ++i) {
        TexturedVertex* vertex = out + i;
        VertexBuilder_StreamPair(&vertex->u, std::bit_cast<uint32_t>(us[i]), std::bit_cast<uint32_t>(vs[i]));
        VertexBuilder_StreamPair(&vertex->colour, colours[i], std::bit_cast<uint32_t>(quad.x[i]));
        VertexBuilder_StreamPair(&vertex->y, std::bit_cast<uint32_t>(quad.y[i]), z);
    }
}

// The texture of a page entry, a borrowed one included.
[[gnu::always_inline]] inline TextureEntry* GR_TPE_Texture(const TexturePageEntry* page)
{
    if (page == nullptr) return nullptr;
    TextureEntry* entry = GR_Texture_Get(page->textureId, false, false, false, true);
    return entry != nullptr && entry->native != nullptr ? entry : nullptr;
}

// The entry's quad for its texture; a target size of 0 becomes 1 in the entry first.
PageQuad PageQuad_Make(TexturePageEntry* page, const TextureEntry* texture);

[[gnu::always_inline]] inline bool PageQuad_MadeFrom(const PageQuad& quad, const TexturePageEntry* page,
    const TextureEntry* texture)
{
    return std::memcmp(quad.fields, page, sizeof quad.fields) == 0 && quad.texelWidth == texture->texelWidth &&
           quad.texelHeight == texture->texelHeight;
}

// The quad placed at (x, y) by the origin, scales and angle (radians), in one colour and alpha.
[[gnu::always_inline]] inline bool PageQuad_Draw(const PageQuad& page, D3DTexture* native, float xOrigin,
    float yOrigin, float x, float y, float xScale, float yScale, float angle, uint32_t colour, float alpha)
{
    TexturedVertex* out = GR_Quad_Reserve(native);
    if (out == nullptr) return false;
    const float left = (page.targetX - xOrigin) * xScale, top = (page.targetY - yOrigin) * yScale;
    const GR_Quad quad = GR_Quad_Place(x, y, left, top, left + page.targetWidth * xScale,
        top + page.targetHeight * yScale, angle, GR_QuadRotationThreshold);
    uint32_t colours[4];
    GR_Draw_QuadColours(colour, alpha, colours);
    GR_Quad_Write(out, quad, {page.uL, page.vT, page.uR, page.vB}, colours);
    return true;
}

// Whether GR_TPE_DrawKept draws with no call: the entry's texture ready, its kept quad made, the
// quad unturned (angle in radians), in one colour, joining the open batch.
[[gnu::always_inline]] inline bool GR_TPE_DrawsKeptInline(const TexturePageEntry* page, const PageQuad& kept,
    float angle)
{
    const TextureEntry* texture = page != nullptr ? GR_Texture_GetReady(page->textureId) : nullptr;
    return texture != nullptr && PageQuad_MadeFrom(kept, page, texture) &&
           std::fabs(angle) < GR_QuadRotationThreshold && !GR_CornerIdsOn &&
           VertexBuilder_QuadsFitOpenBatch(texture->native, VertexFormat_Textured, 1);
}

// GR_TPE_Draw through the caller's kept quad of the entry, made again first when it is not the
// entry's.
[[gnu::always_inline]] inline bool GR_TPE_DrawKept(TexturePageEntry* page, PageQuad& kept, float xOrigin,
    float yOrigin, float x, float y, float xScale, float yScale, float angle, uint32_t colour, float alpha)
{
    TextureEntry* texture = GR_TPE_Texture(page);
    if (texture == nullptr) return false;
    if (!PageQuad_MadeFrom(kept, page, texture)) kept = PageQuad_Make(page, texture);
    return PageQuad_Draw(kept, texture->native, xOrigin, yOrigin, x, y, xScale, yScale, angle, colour, alpha);
}
