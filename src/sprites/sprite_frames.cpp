/*
 * Answers alike for every index: no sprite, no images, fixed playback.
 */
#include "sprites/sprite_frames.h"

bool Sprite_Exists(int32_t) { return false; }
int32_t Sprite_GetImageCount(int32_t) { return 0; }
SpritePlayback Sprite_GetPlayback(int32_t) { return {1.0f, 1}; }
