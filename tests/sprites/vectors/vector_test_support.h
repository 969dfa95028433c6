// Vector sprite fixtures made with the builder's encoder: squares (with fringes when asked) in
// twips, sprites of solid squares, and a sprite read from a payload as a ".kws" file reads.
#pragma once

#include "datafile/vector_sprite.h"

#include "sprites/table/sprite.h"
#include "sprites/vectors/vector_data.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vector_test {

constexpr float Twips = 20.0f;

// A square from (x0, y0) to (x1, y1) in pixels, as two triangles; with fringes, four edges whose
// fringe vertices lie one unit outward on both axes.
inline datafile::VectorSubshapeShape Square(float x0, float y0, float x1, float y1, bool fringes = false, int32_t fill = 0)
{
    datafile::VectorSubshapeShape s;
    s.fillStyle = fill;
    s.fillVertices = {{x0 * Twips, y0 * Twips}, {x1 * Twips, y0 * Twips}, {x1 * Twips, y1 * Twips}, {x0 * Twips, y1 * Twips}};
    s.fillTriangles = {{0, 1, 2}, {0, 2, 3}};
    if (fringes) {
        s.fillFringeEdges = {{0, 1}, {1, 2}, {2, 3}, {3, 0}};
        s.fillFringeOffsets = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    }
    return s;
}

inline datafile::VectorItemShape ShapeItem(int32_t id, std::vector<datafile::VectorFillStyle> fills,
    std::vector<datafile::VectorSubshapeShape> subshapes)
{
    datafile::VectorItemShape item;
    item.characterId = id;
    item.groups = {{std::move(fills), {}, std::move(subshapes)}};
    return item;
}

inline datafile::VectorFillStyle Solid(uint32_t colour) { return {.type = 1, .colour = colour}; }

// One frame placing `items` in order at depths 1, 2, ...; bounds from (0, 0) to (w, h) pixels.
inline datafile::VectorSprite SpriteOf(std::vector<datafile::VectorItemShape> items, float w, float h, uint32_t version = 8)
{
    datafile::VectorSprite sprite;
    sprite.version = version;
    sprite.bounds = {0, w * Twips, 0, h * Twips};
    datafile::VectorFrameShape frame{{0, w * Twips, 0, h * Twips}, {}};
    for (size_t i = 0; i < items.size(); ++i) {
        frame.placements.push_back({.characterId = items[i].characterId, .item = int32_t(i), .depth = int32_t(i + 1)});
    }
    sprite.items = std::move(items);
    sprite.frames = {frame};
    return sprite;
}

// A sprite of one solid square of w x h pixels at (0, 0).
inline datafile::VectorSprite SolidSquare(uint32_t colour, float w, float h, bool fringes = false)
{
    return SpriteOf({ShapeItem(1, {Solid(colour)}, {Square(0, 0, w, h, fringes)})}, w, h);
}

// The payload read as a ".kws" file's; the fault's field, or "" when it loaded.
inline std::string LoadFault(CSprite& sprite, const std::vector<uint8_t>& payload, int32_t originX = 0, int32_t originY = 0)
{
    VectorFault fault;
    sprite.vectorFromData = false;
    if (sprite.LoadVectorData(payload.data(), uint32_t(payload.size()), originX, originY, &fault)) {
        sprite.kind = SpriteKind_Vector;
        return "";
    }
    return fault.field;
}

inline void LoadFile(CSprite& sprite, const datafile::VectorSprite& description, int32_t originX = 0, int32_t originY = 0)
{
    const std::vector<uint8_t> payload = datafile::EncodeVectorPayload(description);
    ASSERT_TRUE(sprite.LoadVectorFile(payload.data(), payload.size(), originX, originY));
}

}  // namespace vector_test
