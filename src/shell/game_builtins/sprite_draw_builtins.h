// The sprite drawing builtins (draw_self and the draw_sprite family) and the direct entries that
// compiled draw events call without an argument array. Main thread only, inside a draw pass.
#pragma once

#include <cstdint>

class CInstance;

void SpriteDrawBuiltins_Register();

// A negative sub-image draws the instance's image_index, truncated.
void DrawSelfDirect(CInstance* instance);
void DrawSpriteDirect(CInstance* instance, int32_t sprite, double subimage, float x, float y);
void DrawSpriteExtDirect(CInstance* instance, int32_t sprite, double subimage, float x, float y, float xScale,
    float yScale, float angle, int32_t colour, float alpha);
void DrawSpritePartDirect(CInstance* instance, int32_t sprite, double subimage, float left, float top, float width,
    float height, float x, float y);
