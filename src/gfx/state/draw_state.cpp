/*
 * Holds the values that 2D drawing reads and the setters that keep them in range. The alpha is
 * kept twice, as an integer and as the top byte of the colour word: setting the alpha rewrites
 * that byte, and setting a colour takes the byte from the integer, so the two can be set in either
 * order. The circle tables stay zero until the first precision call, so GR_Draw_InitCircleTable
 * has to run before a curved shape reads them.
 */
#include "gfx/state/draw_state.h"

#include <algorithm>
#include <cmath>

uint32_t GR_DrawColour = 0xFF000000u;
int32_t GR_DrawAlpha = 255;
uint32_t GR_DefaultColour = 0xFFFFFFFFu;
float GR_DrawOffsetX = 1.0f;
float GR_DrawOffsetY = 1.0f;
float GR_DrawDepth = 0.0f;
int32_t GR_CirclePrecision = 0;
float GR_CircleCos[kCircleTableSize];
float GR_CircleSin[kCircleTableSize];
int32_t GR_FontIndex = -1;
int32_t GR_TextHAlign = 0;
int32_t GR_TextVAlign = 0;
bool GR_CornerIdsOn = false;
bool GR_SwfAAEnabled = false;
float GR_SwfAALevel = 1.0f;
bool GR_SkeletonBlendModes = false;
bool GR_CullingOff = false;

void GR_Draw_SetColor(int32_t colour)
{
    GR_DrawColour = uint32_t(GR_DrawAlpha) << 24 | (uint32_t(colour) & 0xFFFFFFu);
}

void GR_Draw_SetAlpha(float alpha)
{
    // A NaN fails the comparison and becomes 0. The truncation below is lossy: 0.5 gives 127,
    // which reads back as about 0.498.
    const float clamped = alpha >= 0.0f ? std::min(alpha, 1.0f) : 0.0f;
    GR_DrawAlpha = int32_t(clamped * 255.0f);
    GR_DrawColour = uint32_t(GR_DrawAlpha) << 24 | (GR_DrawColour & 0xFFFFFFu);
}

uint32_t GR_Draw_GetColor() { return GR_DrawColour; }

float GR_Draw_GetAlpha() { return float(GR_DrawAlpha) / 255.0f; }

void GR_Draw_SetStartColour(uint32_t colour)
{
    GR_DrawColour = colour;
    GR_DefaultColour = colour;
}

void GR_Draw_ResetColour()
{
    GR_DrawColour = GR_DefaultColour;
    GR_DrawAlpha = 255;
}

void GR_Draw_SetCirclePrecision(int32_t segments)
{
    segments = std::max(segments, 4);
    // Clearing the low two bits rounds down, so 30 becomes 28.
    GR_CirclePrecision = segments <= 64 ? segments & ~3 : 64;
    // The inclusive bound writes one entry more than there are segments: 65 at the maximum of 64,
    // which is exactly kCircleTableSize.
    for (int32_t i = 0; i <= GR_CirclePrecision; ++i) {
        const float angle = (float(2 * i) * 3.1415927f) / float(GR_CirclePrecision);
        GR_CircleCos[i] = std::cos(angle);
        GR_CircleSin[i] = std::sin(angle);
    }
}

int32_t GR_Draw_GetCirclePrecision() { return GR_CirclePrecision; }

void GR_Draw_InitCircleTable() { GR_Draw_SetCirclePrecision(24); }

void SetDrawDepth(float depth)
{
    GR_DrawDepth = std::isnan(depth) ? depth : std::clamp(depth, -16000.0f, 16000.0f);
}

uint32_t GR_MakeColor(int32_t red, int32_t green, int32_t blue)
{
    return (uint32_t(blue) & 0xFF) << 16 | (uint32_t(green) & 0xFF) << 8 | (uint32_t(red) & 0xFF);
}

void GR_Draw_AddCornerIds(uint32_t colours[4])
{
    // Bit 0 of the first byte and of the third byte: top-left 0,0; top-right 1,0; bottom-right 0,1; bottom-left 1,1.
    static const uint32_t ids[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    for (int corner = 0; corner < 4; ++corner)
        colours[corner] = (colours[corner] & ~0x00010001u) | ids[corner][0] | ids[corner][1] << 16;
}
