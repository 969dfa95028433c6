// Text drawn and measured with the current font, the draw state's colour and alpha and its text
// alignments: the text is split into lines (at breaks, and by word wrap when a width is given),
// aligned and drawn line by line. Main thread only.
#pragma once

#include "draw/text/font.h"

#include <cstdint>

// A separation below 0 is the font's line height (for GR_Text_Draw so is 0); a width of -1 means
// no wrapping. Colours are 0xBBGGRR, alpha 0..1, angles degrees.
void GR_Text_Draw(float x, float y, const char* text, int32_t separation, int32_t width);
void GR_Text_DrawColor(float x, float y, const char* text, int32_t separation, int32_t width, int32_t c1, int32_t c2,
    int32_t c3, int32_t c4, float alpha);
void GR_Text_DrawTransformed(float x, float y, const char* text, int32_t separation, int32_t width, float xscale,
    float yscale, float angle);
void GR_Text_DrawTransformedColor(float x, float y, const char* text, int32_t separation, int32_t width, float xscale,
    float yscale, float angle, int32_t c1, int32_t c2, int32_t c3, int32_t c4, float alpha);
// The widest line; the separation is not used.
int32_t GR_Text_Width(const char* text, int32_t separation, int32_t width);
// The first line's height plus a separation per further line; 0 without lines.
int32_t GR_Text_Height(const char* text, int32_t separation, int32_t width);

// A font index that names no font selects the built-in font (-1), made first if need be.
void GR_Text_SetFont(int32_t index);
// 1 and 2 are kept, anything else becomes 0.
void GR_Text_SetHalign(int32_t value);
void GR_Text_SetValign(int32_t value);
int32_t GR_Text_GetFont();
int32_t GR_Text_GetHalign();
int32_t GR_Text_GetValign();

// The font of the draw state, or the built-in font (made on first need) when it names none; null
// only when the built-in font's page cannot become a texture.
const CFontVL* GR_Text_CurrentFont();
// Font, alignments, colour and alpha back to their defaults; run when the game ends.
void GR_Text_Reset();
// Deletes the built-in font, then resets as GR_Text_Reset; run by shutdown after the fonts.
void GR_Text_Shutdown();
