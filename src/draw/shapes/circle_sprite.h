// A sprite made of one filled circle in the current draw colour, drawn into a surface and read
// back: the player records of multiplayer games use it as a placeholder image. Main thread only.
#pragma once

#include <cstdint>

// Makes the sprite one 64 x 64 frame of a filled circle in the draw colour; its index, or -1 when
// the index names no sprite or no surface can be drawn into.
int32_t Sprite_SetCircleImage(int32_t index);
