/*
 * Packs a colour and an alpha into four corner values, and marks the corners with ids while
 * GR_CornerIdsOn is set.
 */
#include "draw/frame/draw_state.h"

float GR_DrawAlpha = 1.0f;
float GR_DrawDepth = 0.0f;
bool GR_CornerIdsOn = false;
bool GR_CullingOff = false;

float GR_Draw_GetAlpha() { return GR_DrawAlpha; }

uint32_t GR_Draw_AlphaByte(float alpha)
{
    float scaled = alpha * 255.0f;
    // The negated test sends NaN to 0 as well, before the conversion to unsigned.
    if (!(scaled >= 0.0f)) return 0;
    if (scaled >= 256.0f) return 255;
    return uint32_t(scaled);
}

void GR_Draw_AddCornerIds(uint32_t colours[4])
{
    // Bit 0 of the first byte and of the third byte: top-left 0,0; top-right 1,0; bottom-right 0,1; bottom-left 1,1.
    static const uint32_t ids[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    // Both id bits are cleared first, so 0xFFFFFFFF becomes 0xFFFEFFFE at the top-left corner.
    for (int corner = 0; corner < 4; ++corner)
        colours[corner] = (colours[corner] & ~0x00010001u) | ids[corner][0] | ids[corner][1] << 16;
}

void GR_Draw_QuadColours(uint32_t colour, float alpha, uint32_t out[4])
{
    uint32_t value = (colour & 0xFFFFFFu) | GR_Draw_AlphaByte(alpha) << 24;
    for (int corner = 0; corner < 4; ++corner) out[corner] = value;
    if (GR_CornerIdsOn) GR_Draw_AddCornerIds(out);
}
