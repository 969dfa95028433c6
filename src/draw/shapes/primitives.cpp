/*
 * Turns shapes into point, line and triangle vertices, reading colour, alpha and depth from the
 * draw state at the moment of the call. The public functions settle corners and colours, then
 * small helpers reserve an exact number of vertices and fill them in order; a null reservation
 * drops that piece of the shape. Primitives built by scripts take another path: the begin, vertex
 * and end calls share one static buffer, and nothing reaches the batch until the end call copies
 * it over.
 */
#include "draw/shapes/primitives.h"

#include "core/collections/little_endian.h"
#include "gfx/batch/render_target_clear.h"
#include "gfx/batch/vertex_builder.h"
#include "gfx/device/colour_conversion.h"
#include "gfx/device/graphics_device.h"
#include "gfx/state/draw_state.h"
#include "gfx/textures/texture_table.h"
#include "gfx/textures/textured_quads.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

namespace {

struct Point {
    float x, y;
};

constexpr int32_t kPrimitiveCapacity = 1001;

// Just the first count vertices belong to the current primitive; those after it are left over from
// earlier ones. Kind 0 lies outside the drawable kinds, so an end without any begin draws nothing.
struct BuiltPrimitive {
    int32_t kind = 0;
    int32_t count = 0;
    TextureReference texture = {-1, nullptr};
    std::array<TexturedVertex, kPrimitiveCapacity> vertices{};
};

// The one primitive under construction. A second begin before the end discards what was gathered.
BuiltPrimitive Primitive;

// Replaces whatever top byte the colour had: 0x12345678 with a draw alpha of 0x80 becomes
// 0x80345678. The draw alpha is used as a byte value here, without the conversion
// GR_Draw_ClearAlpha applies to its own alpha.
uint32_t WithDrawAlpha(uint32_t colour) { return ColourWithAlpha(colour, uint32_t(GR_DrawAlpha)); }

Point Offset(float x, float y) { return {x + GR_DrawOffsetX, y + GR_DrawOffsetY}; }

// Whole coordinates gain a hundredth, so the far edge's pixels are covered.
float PastWhole(float value) { return value == std::floor(value) ? value + 0.01f : value; }

// The points are final positions, so callers apply Offset first. They are written in list order,
// which fixes how strips and fans join.
void PutColoured(int kind, std::initializer_list<std::pair<Point, uint32_t>> points)
{
    auto* out = static_cast<ColourVertex*>(VertexBuilder_Alloc(kind, GR_WhiteTexture, VertexFormat_Colour, int32_t(points.size())));
    if (out == nullptr) return;
    for (const auto& [p, colour] : points) *out++ = {p.x, p.y, GR_DrawDepth, colour};
}

TexturedVertex* AllocTextured(int kind, int32_t count)
{
    return static_cast<TexturedVertex*>(VertexBuilder_Alloc(kind, GR_WhiteTexture, VertexFormat_Textured, count));
}

// Like PutColoured, but in the textured vertex layout, with both texture coordinates left at 0.
void PutTextured(int kind, std::initializer_list<std::pair<Point, uint32_t>> points)
{
    TexturedVertex* out = AllocTextured(kind, int32_t(points.size()));
    if (out == nullptr) return;
    for (const auto& [p, colour] : points) *out++ = {0.0f, 0.0f, colour, p.x, p.y, GR_DrawDepth};
}

// Moves each end sideways by half the width, at right angles to the line, and fills the four
// corners as a fan. From (0, 0) to (10, 0) with w 4, h is 2, ox 0 and oy 2, giving (0, 2), (10,
// 2), (10, -2) and (0, -2).
void WideLine(float x1, float y1, float x2, float y2, float w, uint32_t c1, uint32_t c2)
{
    const float length = std::sqrt((x2 - x1) * (x2 - x1) + (y2 - y1) * (y2 - y1));
    // The length is a divisor below, and a line without length has no direction to widen.
    if (!(length != 0.0f)) return;
    const float h = w / 2;
    const float ox = (y2 - y1) * h / length;
    const float oy = (x2 - x1) * h / length;
    const Point a = Offset(x1, y1);
    const Point b = Offset(x2, y2);
    PutColoured(PrimitiveKind_TriangleFan, {{{a.x - ox, a.y + oy}, c1}, {{b.x - ox, b.y + oy}, c2}, {{b.x + ox, b.y - oy}, c2},
        {{a.x + ox, a.y - oy}, c1}});
}

// Callers pass i from 0 up to and including the circle precision, so both tables need one entry
// more than the precision.
Point EllipsePoint(Point centre, float rx, float ry, int32_t i)
{
    return {centre.x + rx * GR_CircleCos[i], centre.y + ry * GR_CircleSin[i]};
}

// The box corners may come in any order, since the radii are absolute halves of its sides. Corners
// (0, 0) and (20, 10) give radii 10 and 5 around (10, 5).
void GR_Draw_EllipseCore(float x1, float y1, float x2, float y2, uint32_t centreColour, uint32_t edgeColour, bool outline)
{
    const int32_t n = GR_CirclePrecision;
    const float rx = std::fabs(x1 - x2) / 2;
    const float ry = std::fabs(y1 - y2) / 2;
    const Point centre = Offset((x1 + x2) / 2, (y1 + y2) / 2);
    if (outline) {
        // A strip of n segments needs n + 1 points; the last comes from table entry n and closes
        // the ring.
        auto* out = static_cast<ColourVertex*>(VertexBuilder_Alloc(PrimitiveKind_LineStrip, GR_WhiteTexture, VertexFormat_Colour, n + 1));
        if (out == nullptr) return;
        for (int32_t i = 0; i <= n; ++i) {
            const Point p = EllipsePoint(centre, rx, ry, i);
            out[i] = {p.x, p.y, GR_DrawDepth, edgeColour};
        }
        return;
    }
    // Each slice is a triangle of its own with three vertices, so a precision of 24 takes 72.
    // Neighbouring slices compute their shared edge point from the same table entry and leave no
    // gap.
    auto* out = static_cast<ColourVertex*>(VertexBuilder_Alloc(PrimitiveKind_TriangleList, GR_WhiteTexture, VertexFormat_Colour, 3 * n));
    if (out == nullptr) return;
    for (int32_t i = 0; i < n; ++i) {
        const Point a = EllipsePoint(centre, rx, ry, i);
        const Point b = EllipsePoint(centre, rx, ry, i + 1);
        *out++ = {centre.x, centre.y, GR_DrawDepth, centreColour};
        *out++ = {a.x, a.y, GR_DrawDepth, edgeColour};
        *out++ = {b.x, b.y, GR_DrawDepth, edgeColour};
    }
}

// Four arcs around the corner centres, each quarter's end angle repeated on the next corner so
// that the straight sides join them.
void GR_Draw_RoundRectCore(float left, float top, float right, float bottom, float rx, float ry, uint32_t centreColour,
    uint32_t edgeColour, bool outline)
{
    const int32_t n = GR_CirclePrecision;
    const float w = std::fabs(right - left);
    const float h = std::fabs(bottom - top);
    const Point centre = Offset((left + right) / 2, (top + bottom) / 2);
    // Without the clamp, a corner wider than the box would push the arc centres past each other.
    const float crx = std::min(rx, w);
    const float cry = std::min(ry, h);
    // The arc centres sit half a corner diameter inside the box. A width of 100 with crx 20 puts
    // them 40 from the middle, and the arc adds the remaining 10.
    const float dx = w / 2 - crx / 2;
    const float dy = h / 2 - cry / 2;
    // The four arcs together write n + 4 points, because each shared angle is written twice; the
    // opening and closing vertices make n + 6. With n at 24 that is 4 times 7 plus 2, or 30.
    // Changing the loops below means changing this count.
    TexturedVertex* out = AllocTextured(outline ? PrimitiveKind_LineStrip : PrimitiveKind_TriangleFan, n + 6);
    if (out == nullptr) return;
    // The order must follow the quarters of the circle tables, starting with the corner on the
    // positive side of both axes.
    const Point corners[4] = {{centre.x + dx, centre.y + dy}, {centre.x - dx, centre.y + dy},
        {centre.x - dx, centre.y - dy}, {centre.x + dx, centre.y - dy}};
    // The reserved vertices may lie in a mapped buffer, which is written and never read back.
    const Point first = {corners[0].x + crx * GR_CircleCos[0] / 2, corners[0].y + cry * GR_CircleSin[0] / 2};
    const TexturedVertex closing = {0.0f, 0.0f, edgeColour, first.x, first.y, GR_DrawDepth};
    int32_t at = 0;
    // A fan needs the centre first. An outline has no centre, so it repeats the first arc point
    // there, which keeps the vertex count the same for both.
    out[at++] = outline ? closing : TexturedVertex{0.0f, 0.0f, centreColour, centre.x, centre.y, GR_DrawDepth};
    for (int32_t quarter = 0; quarter < 4; ++quarter) {
        // Multiplying before dividing makes one quarter's last index the next one's first, even
        // when n is not a multiple of 4.
        for (int32_t i = quarter * n / 4; i <= (quarter + 1) * n / 4; ++i) {
            const Point p = {corners[quarter].x + crx * GR_CircleCos[i] / 2, corners[quarter].y + cry * GR_CircleSin[i] / 2};
            out[at++] = {0.0f, 0.0f, edgeColour, p.x, p.y, GR_DrawDepth};
        }
    }
    out[at] = closing;
}

// GR_Draw_RoundRectCore takes its centre and size from these sides, so they are sorted first and
// the hundredth goes on the larger ones.
void SortedRoundRect(float x1, float y1, float x2, float y2, float rx, float ry, uint32_t centre, uint32_t edge, bool outline)
{
    const float right = PastWhole(std::max(x1, x2));
    const float bottom = PastWhole(std::max(y1, y2));
    GR_Draw_RoundRectCore(std::min(x1, x2), std::min(y1, y2), right, bottom, rx, ry, centre, edge, outline);
}

}  // namespace

void GR_Draw_Clear(uint32_t colour)
{
    // What was batched before the clear belongs under it, not over it.
    VertexBuilder_Flush();
    GR_Clear(colour, 1.0f, 0, ClearFlag_Colour | ClearFlag_DepthStencil);
}

void GR_Draw_ClearAlpha(uint32_t colour, float alpha) { GR_Draw_Clear(ColourWithAlpha(colour, GR_Draw_AlphaByte(alpha))); }

// GR_DrawColour goes in unchanged, so its top byte has to hold the alpha already. The colour
// variants build theirs with WithDrawAlpha.
void GR_Draw_Point(float x, float y) { PutColoured(PrimitiveKind_PointList, {{Offset(x, y), GR_DrawColour}}); }

void GR_Draw_PointColor(float x, float y, uint32_t colour)
{
    PutColoured(PrimitiveKind_PointList, {{Offset(x, y), WithDrawAlpha(colour)}});
}

void GR_Draw_Line(float x1, float y1, float x2, float y2)
{
    PutColoured(PrimitiveKind_LineList, {{Offset(x1, y1), GR_DrawColour}, {Offset(x2, y2), GR_DrawColour}});
}

void GR_Draw_LineColor(float x1, float y1, float x2, float y2, uint32_t c1, uint32_t c2)
{
    PutColoured(PrimitiveKind_LineList, {{Offset(x1, y1), WithDrawAlpha(c1)}, {Offset(x2, y2), WithDrawAlpha(c2)}});
}

void GR_Draw_LineWidth(float x1, float y1, float x2, float y2, float w)
{
    WideLine(x1, y1, x2, y2, w, GR_DrawColour, GR_DrawColour);
}

void GR_Draw_LineWidthColor(float x1, float y1, float x2, float y2, float w, uint32_t c1, uint32_t c2)
{
    WideLine(x1, y1, x2, y2, w, WithDrawAlpha(c1), WithDrawAlpha(c2));
}

void GR_Draw_Rectangle(float x1, float y1, float x2, float y2, bool outline)
{
    // The top byte is dropped because GR_Draw_RectangleColor puts the draw alpha there.
    const uint32_t c = GR_DrawColour & 0xFFFFFFu;
    GR_Draw_RectangleColor(x1, y1, x2, y2, c, c, c, c, outline);
}

void GR_Draw_RectangleColor(float x1, float y1, float x2, float y2, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
    bool outline)
{
    x2 += GR_DrawOffsetX;
    y2 += GR_DrawOffsetY;
    // Swapping moves the coordinates but not the colours: c1 stays with the smallest x and y
    // however the corners were given.
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    x2 = PastWhole(x2);
    y2 = PastWhole(y2);
    const uint32_t a = WithDrawAlpha(c1), b = WithDrawAlpha(c2), c = WithDrawAlpha(c3), d = WithDrawAlpha(c4);
    // The fifth vertex closes the outline's strip. In the fan it merely adds a triangle without
    // area.
    PutTextured(outline ? PrimitiveKind_LineStrip : PrimitiveKind_TriangleFan,
        {{{x1, y1}, a}, {{x2, y1}, b}, {{x2, y2}, c}, {{x1, y2}, d}, {{x1, y1}, a}});
    // Line rasterisation can leave out an end pixel, so the corners are drawn again as points.
    if (outline) PutTextured(PrimitiveKind_PointList, {{{x1, y1}, a}, {{x2, y1}, b}, {{x2, y2}, c}, {{x1, y2}, d}});
}

void GR_Draw_RoundRect(float x1, float y1, float x2, float y2, float rx, float ry, bool outline)
{
    SortedRoundRect(x1, y1, x2, y2, rx, ry, GR_DrawColour, GR_DrawColour, outline);
}

void GR_Draw_RoundRectColor(float x1, float y1, float x2, float y2, float rx, float ry, uint32_t centre, uint32_t edge,
    bool outline)
{
    SortedRoundRect(x1, y1, x2, y2, rx, ry, WithDrawAlpha(centre), WithDrawAlpha(edge), outline);
}

void GR_Draw_Ellipse(float x1, float y1, float x2, float y2, bool outline)
{
    GR_Draw_EllipseCore(x1, y1, x2, y2, GR_DrawColour, GR_DrawColour, outline);
}

void GR_Draw_EllipseColor(float x1, float y1, float x2, float y2, uint32_t centre, uint32_t edge, bool outline)
{
    GR_Draw_EllipseCore(x1, y1, x2, y2, WithDrawAlpha(centre), WithDrawAlpha(edge), outline);
}

// A negative r draws the same circle, since the ellipse takes absolute radii from the box.
void GR_Draw_Circle(float x, float y, float r, bool outline) { GR_Draw_Ellipse(x - r, y - r, x + r, y + r, outline); }

void GR_Draw_CircleColor(float x, float y, float r, uint32_t centre, uint32_t edge, bool outline)
{
    GR_Draw_EllipseColor(x - r, y - r, x + r, y + r, centre, edge, outline);
}

void GR_Draw_Triangle(float x1, float y1, float x2, float y2, float x3, float y3, bool outline)
{
    const uint32_t c = GR_DrawColour & 0xFFFFFFu;
    GR_Draw_TriangleColor(x1, y1, x2, y2, x3, y3, c, c, c, outline);
}

void GR_Draw_TriangleColor(float x1, float y1, float x2, float y2, float x3, float y3, uint32_t c1, uint32_t c2,
    uint32_t c3, bool outline)
{
    const Point a = Offset(x1, y1), b = Offset(x2, y2), c = Offset(x3, y3);
    const uint32_t ca = WithDrawAlpha(c1), cb = WithDrawAlpha(c2), cc = WithDrawAlpha(c3);
    if (outline) {
        // Three sides need a fourth vertex that returns to the start.
        PutTextured(PrimitiveKind_LineStrip, {{a, ca}, {b, cb}, {c, cc}, {a, ca}});
    } else {
        PutTextured(PrimitiveKind_TriangleList, {{a, ca}, {b, cb}, {c, cc}});
    }
}

// The line runs the full length and the head is a triangle over its end. From (0, 0) to (30, 0)
// with size 12, the head's points are (18, 4), (30, 0) and (18, -4).
void GR_Draw_Arrow(float x1, float y1, float x2, float y2, float size)
{
    const float dx = x2 - x1, dy = y2 - y1;
    const float length = std::sqrt(dx * dx + dy * dy);
    if (!(length != 0.0f)) return;
    // A size beyond the line's length is cut to it, so the head does not reach back past the
    // start.
    const float s = std::min(length, size);
    const float hx = dx * s / length, hy = dy * s / length;
    GR_Draw_Line(x1, y1, x2, y2);
    PutTextured(PrimitiveKind_TriangleList, {{Offset(x2 - hx - hy / 3, y2 - hy + hx / 3), GR_DrawColour},
        {Offset(x2, y2), GR_DrawColour}, {Offset(x2 - hx + hy / 3, y2 - hy - hx / 3), GR_DrawColour}});
}

void GR_Draw_Button(float x1, float y1, float x2, float y2, bool up)
{
    const uint32_t light = up ? 0xFFFFFFu : 0x808080u;
    const uint32_t shade = up ? 0x808080u : 0xFFFFFFu;
    // Two triangles split the box along one diagonal, with light and shade trading places when the
    // button is down. The rectangle in the draw colour must come last, as it covers their middle
    // and is inset by 2 on each side.
    GR_Draw_TriangleColor(x1, y1, x2, y1, x1, y2, light, light, light, false);
    GR_Draw_TriangleColor(x1, y2, x2, y1, x2, y2, shade, shade, shade, false);
    GR_Draw_Rectangle(x1 + 2, y1 + 2, x2 - 2, y2 - 2, false);
}

void GR_Draw_Healthbar(float x1, float y1, float x2, float y2, float amount, uint32_t back, uint32_t low,
    uint32_t middle, uint32_t high, int32_t direction, bool showBack, bool showBorder)
{
    if (showBack) {
        GR_Draw_RectangleColor(x1, y1, x2, y2, back, back, back, back, false);
        if (showBorder) GR_Draw_RectangleColor(x1, y1, x2, y2, 0, 0, 0, 0, true);
    }
    amount = std::min(std::max(amount, 0.0f), 100.0f);
    // An empty bar stops here, after any background and its border.
    if (!(amount != 0.0f)) return;
    const float p = amount / 100;
    // The side opposite the growing edge's origin moves. For x from 0 to 200 and amount 25,
    // direction 1 gives 150 to 200 and the default gives 0 to 50.
    if (direction == 1) {
        x1 = x2 - (x2 - x1) * p;
    } else if (direction == 2) {
        y2 = y1 + (y2 - y1) * p;
    } else if (direction == 3) {
        y1 = y2 - (y2 - y1) * p;
    } else {
        x2 = x1 + (x2 - x1) * p;
    }
    // Each half of the range has its own blend: 75 mixes middle and high by 0.5, 25 mixes low and
    // middle by 0.5, and exactly 50 uses the lower pair with factor 1.
    const uint32_t c = amount > 50 ? Colour_Merge(middle, high, (amount - 50) / 50) : Colour_Merge(low, middle, amount / 50);
    GR_Draw_RectangleColor(x1, y1, x2, y2, c, c, c, c, false);
    if (showBorder) GR_Draw_RectangleColor(x1, y1, x2, y2, 0, 0, 0, 0, true);
}

// The kind is not checked until the end call. The texture reference keeps its page entry pointer,
// so the entry must outlive the primitive.
void GR_Draw_PrimitiveBegin(int32_t kind, const TextureReference& texture)
{
    Primitive.kind = kind;
    Primitive.count = 0;
    Primitive.texture = texture;
}

void GR_Draw_MapPrimitiveUV(float* u, float* v)
{
    const uint8_t* entry = Primitive.texture.pageEntry;
    const TextureEntry* texture = entry == nullptr ? nullptr : GR_Texture_GetEntry(Primitive.texture.textureId);
    if (texture == nullptr) return;
    auto field = [entry](size_t offset) { return float(LittleEndian_Read<int16_t>(entry + offset)); };
    *u = (field(offsetof(TexturePageEntry, targetWidth)) * *u + field(offsetof(TexturePageEntry, sourceX))) *
         texture->texelWidth;
    *v = (field(offsetof(TexturePageEntry, targetHeight)) * *v + field(offsetof(TexturePageEntry, sourceY))) *
         texture->texelHeight;
}

// Position and colour word are stored as given, while the depth is read now, so a later depth
// change affects just the vertices that follow.
void GR_Draw_Vertex(float x, float y, float u, float v, uint32_t colourWord)
{
    if (Primitive.count >= kPrimitiveCapacity) return;
    Primitive.vertices[size_t(Primitive.count++)] = {u, v, colourWord, x, y, GR_DrawDepth};
}

int32_t GR_Draw_PrimitiveCount() { return Primitive.count; }

void GR_Draw_PrimitiveEnd()
{
    const int32_t count = Primitive.count;
    // Vertices added after the end start a new list.
    Primitive.count = 0;
    // This count decides whether there is anything to draw: a triangle strip of 3 vertices makes
    // 1, one of 2 makes 0, and an empty one makes -1. The batch itself is given the vertex count.
    int32_t primitives = 0;
    switch (Primitive.kind) {
    case PrimitiveKind_PointList: primitives = count; break;
    case PrimitiveKind_LineList: primitives = count / 2; break;
    case PrimitiveKind_LineStrip: primitives = count - 1; break;
    case PrimitiveKind_TriangleList: primitives = count / 3; break;
    case PrimitiveKind_TriangleStrip:
    case PrimitiveKind_TriangleFan: primitives = count - 2; break;
    default: return;
    }
    if (primitives < 1) return;
    D3DTexture* native = TextureReference_Native(Primitive.texture);
    auto* out = static_cast<TexturedVertex*>(VertexBuilder_Alloc(Primitive.kind, native, VertexFormat_Textured, count));
    if (out != nullptr) std::copy_n(Primitive.vertices.begin(), count, out);
}
