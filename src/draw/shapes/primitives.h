// The 2D primitives drawn in the draw state's colour and alpha, offset by its shape offset and at
// its depth: points, lines, rectangles, rounded rectangles, ellipses, triangles, arrows, buttons
// and health bars, the clear of the bound targets, and the primitives scripts build vertex by
// vertex. Colours are 0xBBGGRR; every shape writes straight into the vertex batch. Main thread only.
#pragma once

#include "gfx/textures/texture_reference.h"

#include <cstdint>

// The colour 0xBBGGRR with an alpha byte on top.
constexpr uint32_t ColourWithAlpha(uint32_t colour, uint32_t alphaByte)
{
    return alphaByte << 24 | (colour & 0xFFFFFFu);
}

// Draws what is batched, then clears colour (0xAABBGGRR), depth to 1 and stencil to 0.
void GR_Draw_Clear(uint32_t colour);
void GR_Draw_ClearAlpha(uint32_t colour, float alpha);

void GR_Draw_Point(float x, float y);
void GR_Draw_PointColor(float x, float y, uint32_t colour);
void GR_Draw_Line(float x1, float y1, float x2, float y2);
void GR_Draw_LineColor(float x1, float y1, float x2, float y2, uint32_t c1, uint32_t c2);
// A band w wide along the line; nothing for a line of no length.
void GR_Draw_LineWidth(float x1, float y1, float x2, float y2, float w);
void GR_Draw_LineWidthColor(float x1, float y1, float x2, float y2, float w, uint32_t c1, uint32_t c2);
void GR_Draw_Rectangle(float x1, float y1, float x2, float y2, bool outline);
// Corner colours top-left, top-right, bottom-right, bottom-left.
void GR_Draw_RectangleColor(float x1, float y1, float x2, float y2, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
    bool outline);
// rx and ry are the corners' diameters, clamped to the box.
void GR_Draw_RoundRect(float x1, float y1, float x2, float y2, float rx, float ry, bool outline);
void GR_Draw_RoundRectColor(float x1, float y1, float x2, float y2, float rx, float ry, uint32_t centre, uint32_t edge,
    bool outline);
void GR_Draw_Ellipse(float x1, float y1, float x2, float y2, bool outline);
void GR_Draw_EllipseColor(float x1, float y1, float x2, float y2, uint32_t centre, uint32_t edge, bool outline);
void GR_Draw_Circle(float x, float y, float r, bool outline);
void GR_Draw_CircleColor(float x, float y, float r, uint32_t centre, uint32_t edge, bool outline);
void GR_Draw_Triangle(float x1, float y1, float x2, float y2, float x3, float y3, bool outline);
void GR_Draw_TriangleColor(float x1, float y1, float x2, float y2, float x3, float y3, uint32_t c1, uint32_t c2,
    uint32_t c3, bool outline);
void GR_Draw_Arrow(float x1, float y1, float x2, float y2, float size);
void GR_Draw_Button(float x1, float y1, float x2, float y2, bool up);
// amount 0..100; direction 0 grows from the left, 1 from the right, 2 from the top, 3 from the
// bottom, any other value from the left.
void GR_Draw_Healthbar(float x1, float y1, float x2, float y2, float amount, uint32_t back, uint32_t low,
    uint32_t middle, uint32_t high, int32_t direction, bool showBack, bool showBorder);

// The primitive built vertex by vertex: kind 1..6 and the texture it draws with (texture id -1
// for none).
void GR_Draw_PrimitiveBegin(int32_t kind, const TextureReference& texture);
// Takes u, v given over a texture-page entry to the place of the entry on its texture; leaves
// them as given when the primitive's texture is no entry.
void GR_Draw_MapPrimitiveUV(float* u, float* v);
// Vertices past the 1,001st are dropped.
void GR_Draw_Vertex(float x, float y, float u, float v, uint32_t colourWord);
void GR_Draw_PrimitiveEnd();
int32_t GR_Draw_PrimitiveCount();
