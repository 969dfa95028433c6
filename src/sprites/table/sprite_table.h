// The game's sprites as far as the runner reads them today: frame count, kind, playback speed,
// size, origin, bounding box and the collision fields. Until the sprite chunk is read the table
// holds whatever the program (or a test) puts in it, and Sprite_GetByIndex answers null outside
// it. No sprite carries collision masks yet, so the per-pixel tests answer as for a frame without
// a mask: inside the shape that reaches them, everything is set. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

constexpr int32_t SpriteKind_Skeletal = 2;

// Left, top, right, bottom: in sprite pixels for a sprite's box (right and bottom inclusive), in
// room coordinates for an instance's.
struct BoxF {
    float left = 0;
    float top = 0;
    float right = 0;
    float bottom = 0;
};

// The nine-slice settings of a sprite; only the enabled flag is read yet.
struct CNineSliceData {
    bool enabled = false;
};

// A keyframe of the sequence track that drives a sprite's frames.
struct SpriteFrameKeyframe {
    int32_t frame = 0;
    int32_t length = 1;
};

struct CSprite {
    int32_t frameCount = 0;
    int32_t kind = 0;
    float playbackSpeed = 1.0f;
    int32_t playbackSpeedType = 0;  // not 0: frames per game frame, else frames per second
    int32_t width = 0;
    int32_t height = 0;
    int32_t originX = 0;
    int32_t originY = 0;
    BoxF bbox;
    int32_t collisionMaskCount = 0;
    uint8_t precise = 0;      // 1: per-pixel masks
    uint8_t orientedBox = 0;  // not 0: collisions test the rotated box
    CNineSliceData* nineSlice = nullptr;
    std::vector<SpriteFrameKeyframe> frameKeyframes;  // empty unless a sequence drives the frames

    bool NineSliceEnabled() const { return nineSlice != nullptr && nineSlice->enabled; }
    // The box relative to the origin for the given scales, for nine-slice sprites.
    void GetScaledBBox(BoxF& out, float xscale, float yscale) const;

    // Per-pixel tests of a placed frame. Positions and the point are rounded by the caller; the
    // line's end points come with x1 <= x2.
    bool CollidePoint(int32_t frame, int32_t x, int32_t y, float xscale, float yscale, float angle, int32_t px,
                      int32_t py) const;
    bool CollideRectangle(int32_t frame, const BoxF& box, int32_t x, int32_t y, float xscale, float yscale,
                          float angle, const BoxF& rectangle) const;
    bool CollideEllipse(int32_t frame, const BoxF& box, int32_t x, int32_t y, float xscale, float yscale, float angle,
                        const BoxF& rectangle) const;
    bool CollideLine(int32_t frame, const BoxF& box, int32_t x, int32_t y, float xscale, float yscale, float angle,
                     int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;
    // Mask against mask; the second is the legacy whole-pixel form.
    bool CollideSprite(int32_t frame, const BoxF& box, float x, float y, float xscale, float yscale, float angle,
                       const CSprite* other, int32_t otherFrame, const BoxF& otherBox, float otherX, float otherY,
                       float otherXScale, float otherYScale, float otherAngle) const;
    bool CollideSpriteCompat(int32_t frame, const BoxF& box, float x, float y, float xscale, float yscale,
                             float angle, const CSprite* other, int32_t otherFrame, const BoxF& otherBox, float otherX,
                             float otherY, float otherXScale, float otherYScale, float otherAngle) const;
};

struct SpriteTable {
    CSprite* const* sprites = nullptr;  // an entry may be null: no sprite at that index
    int32_t count = 0;
};

extern SpriteTable Sprites;

CSprite* Sprite_GetByIndex(int32_t index);
// 0 when there is no sprite; 1 for a skeletal sprite (no skeleton is read yet).
int32_t Sprite_GetFrameCount(int32_t index);
