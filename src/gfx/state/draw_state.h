// The drawing state every 2D draw reads: the colour word with its alpha byte, the depth of every
// vertex, the offset of the primitive shapes, the circle tables of the curved shapes, the font and
// text alignments, and the drawing switches beside them. The draw builtins set them; main thread
// only.
#pragma once

#include <cstdint>

// 0xAABBGGRR: red in the low byte, the alpha byte on top, equal to GR_DrawAlpha.
extern uint32_t GR_DrawColour;
extern int32_t GR_DrawAlpha;  // 0..255
// The colour a finished game restores.
extern uint32_t GR_DefaultColour;
// Added to the coordinates of the primitive shapes.
extern float GR_DrawOffsetX;
extern float GR_DrawOffsetY;
extern float GR_DrawDepth;

constexpr int32_t kCircleTableSize = 65;
// Segments of a full circle, a multiple of 4 in 4..64; entry i of the tables is the cosine and the
// sine of 2 pi i / GR_CirclePrecision, so the last entry closes the circle.
extern int32_t GR_CirclePrecision;
extern float GR_CircleCos[kCircleTableSize];
extern float GR_CircleSin[kCircleTableSize];

extern int32_t GR_FontIndex;   // -1 for the built-in font
extern int32_t GR_TextHAlign;  // 0 left, 1 centre, 2 right
extern int32_t GR_TextVAlign;  // 0 top, 1 middle, 2 bottom

extern bool GR_CornerIdsOn;
extern bool GR_SwfAAEnabled;
extern float GR_SwfAALevel;  // 0..1
extern bool GR_SkeletonBlendModes;
// While set, sprite drawing skips its test against the view rectangle.
extern bool GR_CullingOff;

// Keeps the current alpha byte.
void GR_Draw_SetColor(int32_t colour);
// Clamped to 0..1 (NaN to 0), then truncated to a byte.
void GR_Draw_SetAlpha(float alpha);
uint32_t GR_Draw_GetColor();
float GR_Draw_GetAlpha();
// Sets the colour and the default colour, alpha byte included; GR_DrawAlpha stays.
void GR_Draw_SetStartColour(uint32_t colour);
// Colour back to the default colour, alpha back to 255.
void GR_Draw_ResetColour();

// Rounds down to a multiple of 4 within 4..64 and rebuilds the tables.
void GR_Draw_SetCirclePrecision(int32_t segments);
int32_t GR_Draw_GetCirclePrecision();
void GR_Draw_InitCircleTable();

// Clamped to -16000..16000; a NaN is kept.
void SetDrawDepth(float depth);

// Each channel masked to a byte.
uint32_t GR_MakeColor(int32_t red, int32_t green, int32_t blue);

// Marks colour corners with their ids in the lowest bits of their first and third bytes.
void GR_Draw_AddCornerIds(uint32_t colours[4]);
// The alpha byte of an alpha 0..1: the integer part of alpha x 255, within 0..255. Inline, as
// the quad colours are: every sprite drawn asks for them, and the call costs more than the work.
inline uint32_t GR_Draw_AlphaByte(float alpha)
{
    const float scaled = alpha * 255.0f;
    if (!(scaled >= 0.0f)) return 0;
    if (scaled >= 256.0f) return 255;
    return uint32_t(scaled);
}
// The four corner colours (top-left, top-right, bottom-right, bottom-left, 0xAABBGGRR) of a
// colour 0xBBGGRR drawn at an alpha, with the corner ids when the switch is on.
inline void GR_Draw_QuadColours(uint32_t colour, float alpha, uint32_t out[4])
{
    const uint32_t value = (colour & 0xFFFFFFu) | GR_Draw_AlphaByte(alpha) << 24;
    for (int corner = 0; corner < 4; ++corner) out[corner] = value;
    if (GR_CornerIdsOn) GR_Draw_AddCornerIds(out);
}
