// The drawing state the textured primitives read: the draw alpha, the depth every 2D vertex is
// drawn at, the shaders' corner-id switch, and the culling-off flag the surface stack saves and
// restores. The draw builtins set them; main thread only.
#pragma once

#include <cstdint>

extern float GR_DrawAlpha;  // 0..1, 1 at start
extern float GR_DrawDepth;  // 0 at start
extern bool GR_CornerIdsOn;
// While set, sprite drawing skips its test against the view rectangle.
extern bool GR_CullingOff;

float GR_Draw_GetAlpha();
// The alpha byte of an alpha 0..1: the integer part of alpha x 255, within 0..255.
uint32_t GR_Draw_AlphaByte(float alpha);
// The four corner colours (top-left, top-right, bottom-right, bottom-left, 0xAABBGGRR) of a
// colour 0xBBGGRR drawn at an alpha, with the corner ids when the switch is on.
void GR_Draw_QuadColours(uint32_t colour, float alpha, uint32_t out[4]);
// Marks colour corners with their ids in the lowest bits of their first and third bytes.
void GR_Draw_AddCornerIds(uint32_t colours[4]);
