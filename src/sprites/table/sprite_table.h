// The game's sprites as far as the layer animation needs them: frame count, kind and playback
// speed. Until the sprite chunk is read the table holds whatever the program (or a test) puts in
// it, and Sprite_GetByIndex answers null outside it. Main thread only.
#pragma once

#include <cstdint>

constexpr int32_t SpriteKind_Skeletal = 2;

struct CSprite {
    int32_t frameCount = 0;
    int32_t kind = 0;
    float playbackSpeed = 1.0f;
    int32_t playbackSpeedType = 0;  // not 0: frames per game frame, else frames per second
};

struct SpriteTable {
    CSprite* const* sprites = nullptr;  // an entry may be null: no sprite at that index
    int32_t count = 0;
};

extern SpriteTable Sprites;

CSprite* Sprite_GetByIndex(int32_t index);
// 0 when there is no sprite; 1 for a skeletal sprite (no skeleton is read yet).
int32_t Sprite_GetFrameCount(int32_t index);
