// A vector sprite described for the builder, and the one encoder of its payload: the bytes that
// follow the SPRT record's wrapper and, unchanged, a whole ".kws" vector sprite file.
// Coordinates of shapes, bounds and matrix translations are in twips (20 to a pixel).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace datafile {

// x' = a x + b y + c, y' = d x + e y + f.
struct VectorMatrix {
    float a = 1, b = 0, c = 0, d = 0, e = 1, f = 0;
};

using VectorXY = std::array<float, 2>;
using VectorPair = std::array<uint32_t, 2>;
using VectorTriple = std::array<uint32_t, 3>;

struct VectorRampStop {
    int32_t ratio;
    uint32_t colour;
};

struct VectorFillStyle {
    int32_t type = 1;  // 1 solid, 2 gradient, 3 bitmap, other values absent
    uint32_t colour = 0;  // solid: bytes 0..2 the colour (red lowest), byte 3 alpha
    int32_t gradientKind = 0;  // 0 linear, 1 radial
    int32_t entry = -1;  // gradient from format version 8: a texture-page entry of the sprite
    std::vector<VectorRampStop> ramp{};
    int32_t bitmapKind = 0;
    int32_t bitmapId = 0;
    VectorMatrix matrix{};
};

struct VectorSubshapeShape {
    int32_t fillStyle = 0;
    int32_t lineStyle = -1;
    std::vector<VectorXY> fillVertices{};
    std::vector<VectorPair> indexPairs{};
    std::vector<VectorTriple> fillTriangles{};
    std::vector<VectorXY> lineVertices{};
    std::vector<VectorTriple> lineTriangles{};
    std::vector<VectorPair> fillFringeEdges{};  // written from format version 5
    std::vector<VectorXY> fillFringeOffsets{};
    std::vector<VectorPair> lineFringeEdges{};  // written from format version 6
    std::vector<VectorXY> lineFringeOffsets{};
};

struct VectorStyles {
    std::vector<VectorFillStyle> fills{};
    std::vector<uint32_t> lineColours{};
    std::vector<VectorSubshapeShape> subshapes{};
};

struct VectorItemShape {
    int32_t type = 1;  // 1 shape, 2 bitmap, other values empty
    int32_t characterId = 1;
    std::array<int32_t, 4> bounds{};
    std::vector<VectorStyles> groups{};  // shape
    int32_t bitmapKind = 0;  // bitmap: 0..9
    int32_t width = 0;
    int32_t height = 0;
    int32_t entry = -1;  // bitmap from format version 8
    std::vector<uint8_t> image{};  // bitmap below format version 8
    std::vector<uint8_t> alpha{};
    std::vector<uint8_t> colourTable{};
};

struct VectorPlace {
    int32_t characterId = 1;
    int32_t item = 0;
    int32_t depth = 1;
    int32_t clipDepth = 0;
    std::array<int32_t, 4> multipliers{256, 256, 256, 256};  // by colour byte 0, 1, 2, then alpha
    std::array<int32_t, 4> offsets{};
    std::array<float, 4> bounds{};  // x min, x max, y min, y max
    VectorMatrix matrix{};
};

struct VectorFrameShape {
    std::array<float, 4> bounds{};  // x min, x max, y min, y max
    std::vector<VectorPlace> placements{};
};

struct VectorSprite {
    uint32_t version = 8;  // 4 to 8; 4 may be written without the version word
    bool versionWord = true;
    std::vector<uint8_t> jpegTables{};
    std::vector<VectorItemShape> items{};
    std::array<float, 4> bounds{};  // x min, x max, y min, y max
    std::vector<VectorFrameShape> frames{};
    int32_t maskWidth = 0;
    int32_t maskHeight = 0;
    std::vector<std::vector<uint8_t>> masks{};  // maskWidth x maskHeight pixels each, 0 or 1, rows top first
};

// Throws std::invalid_argument for a description the format cannot hold.
std::vector<uint8_t> EncodeVectorPayload(const VectorSprite& sprite);

}  // namespace datafile
