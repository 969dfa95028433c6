/*
 * Answers existence, image count and playback questions by sprite index from the sprite table; a
 * missing sprite plays at 1 image per game frame.
 */
#include "sprites/table/sprite_frames.h"

#include "sprites/table/sprite_table.h"

bool Sprite_Exists(int32_t index) { return Sprite_GetByIndex(index) != nullptr; }

int32_t Sprite_GetImageCount(int32_t index) { return Sprite_GetFrameCount(index); }

SpritePlayback Sprite_GetPlayback(int32_t index)
{
    const CSprite* sprite = Sprite_GetByIndex(index);
    if (sprite == nullptr) return {1.0f, 1};
    return {sprite->playbackSpeed, sprite->playbackSpeedType};
}
