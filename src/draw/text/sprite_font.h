// Fonts whose characters are the frames of a sprite (font_add_sprite and its siblings): building
// the glyph of each character from its frame, and drawing lines with the sprite. Main thread only.
#pragma once

#include "draw/text/font.h"

#include <cstdint>

// The characters first, first + 1, ... one per frame; or those of a UTF-8 map, in order. Each
// appends the font; its index, or -1 for a sprite without texture-page entries. Callers refuse a
// sprite that does not exist.
int32_t Font_AddSprite(int32_t sprite, uint32_t first, int32_t proportional, int32_t separation);
int32_t Font_AddSpriteExt(int32_t sprite, const char* map, int32_t proportional, int32_t separation);
// Builds the font into the slot of an existing font, keeping its asset name; false (the slot
// untouched) when the font cannot be built or the index names no slot.
bool Font_ReplaceSprite(int32_t index, int32_t sprite, uint32_t first, int32_t proportional, int32_t separation);
bool Font_ReplaceSpriteExt(int32_t index, int32_t sprite, const char* map, int32_t proportional, int32_t separation);

// A line of a sprite font from its pen moved by the sprite's origin, angle in degrees; spaces
// advance the pen without drawing, and every glyph adds the spacing.
void SpriteFont_DrawLine(const CFontVL& font, float x, float y, const uint32_t* text, float xscale, float yscale,
    float angle, uint32_t colour, float alpha, float charSpacing);
// The same in colours graded across a line `width` wide; unturned, from the pen itself.
void SpriteFont_DrawLineColour(const CFontVL& font, float x, float y, const uint32_t* text, float xscale, float yscale,
    float angle, const uint32_t colours[4], float alpha, float width);
