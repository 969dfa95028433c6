// CNineSliceData: a sprite's nine-slice settings, the four insets, the enabled flag and the tile
// modes of the edges and centre, as a SPRT record gives them. Until the nine-slice renderer is
// built a nine-slice sprite draws its frame as one stretched quad, so nothing vanishes.
#pragma once

#include <cstdint>

class CSprite;

constexpr uint32_t NineSliceTileModes = 5;

class CNineSliceData {
public:
    // Draws frame `frame` of `sprite` over width x height at (x, y), angle in degrees; false when
    // the frame's texture is missing. Without `ignoreOrigin` the sprite's origin, scaled with the
    // frame, lands on (x, y).
    bool Draw(float x, float y, float width, float height, float angle, uint32_t colour, float alpha, int32_t frame,
        const CSprite* sprite, bool ignoreOrigin) const;

    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    bool enabled = false;
    int32_t tileModes[NineSliceTileModes] = {};
};
