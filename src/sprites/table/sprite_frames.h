// What the animation step needs of sprites: the image count and the playback speed of a sprite,
// read from the sprite table (sprite_table.h). Main thread only.
#pragma once

#include <cstdint>

struct SpritePlayback {
    float speed;
    int32_t speedType;  // 1: frames per game frame; otherwise frames per second
};

bool Sprite_Exists(int32_t index);
// 0 for a missing sprite.
int32_t Sprite_GetImageCount(int32_t index);
SpritePlayback Sprite_GetPlayback(int32_t index);
