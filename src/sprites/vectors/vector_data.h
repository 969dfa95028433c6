// The vector data of a vector sprite: a table of items (triangulated shapes and bitmaps, each
// with a character id) and a timeline whose frames place items at depths with matrices, colour
// transforms and clip layers. Coordinates of shapes are in twips (0.05 pixel). Everything here is
// owned by the sprite, made by its payload reader and never changed until it is freed.
// Invariant: every triangle and fringe-edge index lies inside the vertex (and fringe offset)
// arrays it names, every placement's item index inside the item table, every bitmap fill's item
// index is -1 or a bitmap item's, and every texture-page entry index inside the sprite's entries.
#pragma once

#include "gfx/state/matrix.h"

#include <cstdint>
#include <vector>

constexpr int32_t VectorItem_Shape = 1;
constexpr int32_t VectorItem_Bitmap = 2;

constexpr int32_t VectorFill_Solid = 1;
constexpr int32_t VectorFill_Gradient = 2;
constexpr int32_t VectorFill_Bitmap = 3;

constexpr int32_t VectorGradient_Linear = 0;
constexpr int32_t VectorGradient_Radial = 1;

struct VectorPoint {
    float x, y;
};

struct VectorTriangle {
    uint16_t a, b, c;
};

struct VectorEdge {
    uint16_t a, b;
};

struct VectorRampEntry {
    int32_t ratio;  // 0..255
    uint32_t colour;
};

struct VectorFill {
    int32_t type = 0;
    uint32_t colour = 0;  // solid
    int32_t gradientKind = 0;
    int32_t entryIndex = -1;  // gradient: a texture-page entry of the sprite
    std::vector<VectorRampEntry> ramp;
    int32_t rampTexture = -1;
    int32_t bitmapKind = 0;
    int32_t bitmapId = 0;
    int32_t bitmapItem = -1;  // index of the bitmap item, -1 when none
    Matrix matrix{};  // gradient or bitmap fill matrix
};

struct VectorSubshape {
    int32_t unused = 0;
    int32_t fillStyle = -1;
    int32_t lineStyle = -1;
    std::vector<VectorPoint> fillVertices;
    std::vector<VectorEdge> indexPairs;
    std::vector<VectorTriangle> fillTriangles;
    std::vector<VectorPoint> lineVertices;
    std::vector<VectorTriangle> lineTriangles;
    std::vector<VectorEdge> fillFringeEdges;
    std::vector<VectorPoint> fillFringeOffsets;
    std::vector<VectorEdge> lineFringeEdges;
    std::vector<VectorPoint> lineFringeOffsets;
};

struct VectorStyleGroup {
    std::vector<VectorFill> fills;  // an absent fill has type 0
    std::vector<uint32_t> lineColours;
    std::vector<VectorSubshape> subshapes;
};

struct VectorItem {
    int32_t type = 0;
    int32_t characterId = 0;
    // Shape.
    int32_t bounds[4] = {};
    std::vector<VectorStyleGroup> groups;
    // Bitmap.
    int32_t bitmapKind = 0;
    int32_t textureId = -1;
    int32_t entryIndex = -1;
    int32_t width = 0;
    int32_t height = 0;
};

struct VectorPlacement {
    int32_t characterId = 0;
    int32_t item = 0;
    int32_t depth = 0;
    int32_t clipDepth = 0;
    int32_t multipliers[4] = {};  // by colour byte: 0, 1, 2, alpha
    int32_t offsets[4] = {};
    int32_t fringeOffsets[4] = {};  // the offsets with byte 0's set to 0
    float bounds[4] = {};
    Matrix matrix{};
};

struct VectorFrame {
    float xMin = 0, xMax = 0, yMin = 0, yMax = 0;  // pixels
    std::vector<VectorPlacement> placements;
};

struct VectorTimeline {
    int32_t unused = 0;
    int32_t frameCount = 0;
    float xMin = 0, xMax = 0, yMin = 0, yMax = 0;  // pixels
    std::vector<VectorFrame> frames;
};

// Where and why a payload was refused: the byte offset from the payload's start and the field.
struct VectorFault {
    uint32_t offset = 0;
    const char* field = "";
    char message[96] = "";
};

// The colour word of a gradient ramp at position p (clamped to 0..255); 0 without entries.
uint32_t VectorGradient_Lookup(const VectorFill& fill, int32_t position);

// One colour through a placement's colour transform, each byte clamped to 0..255: a solid fill's
// colour is first multiplied by the draw colour, other fills take the draw colour alone.
uint32_t VectorColour_Transform(uint32_t fill, uint32_t draw, const int32_t multipliers[4], const int32_t offsets[4], bool solid);
