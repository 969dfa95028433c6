#include "draw/shapes/primitive_builtins.h"

#include "core/builtins/builtin_arguments.h"
#include "core/builtins/builtin_function_table.h"
#include "core/errors/script_error.h"
#include "draw/shapes/path_drawing.h"
#include "draw/shapes/primitives.h"
#include "gfx/device/colour_conversion.h"
#include "gfx/state/builtin_values.h"
#include "gfx/state/draw_state.h"

namespace {

using Args = const RValue*;

float F(Args a, int32_t i) { return ArgFloat(a, i); }
uint32_t C(Args a, int32_t i) { return uint32_t(ArgInt32(a, i)); }
bool B(Args a, int32_t i) { return ArgBool(a, i); }
// The outline flags of draw_roundrect_ext and draw_triangle count any number above 0.
bool Positive(Args a, int32_t i) { return ArgReal(a, i) > 0; }


void draw_clear(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* a) { GR_Draw_Clear(C(a, 0) | 0xFF000000u); }
void draw_clear_alpha(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* a) { GR_Draw_ClearAlpha(C(a, 0), F(a, 1)); }
void draw_point(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* a) { GR_Draw_Point(F(a, 0), F(a, 1)); }
void draw_point_colour(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* a) { GR_Draw_PointColor(F(a, 0), F(a, 1), C(a, 2)); }
void draw_line(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* a) { GR_Draw_Line(F(a, 0), F(a, 1), F(a, 2), F(a, 3)); }
void draw_line_colour(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* a) { GR_Draw_LineColor(F(a, 0), F(a, 1), F(a, 2), F(a, 3), C(a, 4), C(a, 5)); }
void draw_line_width(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* a) { GR_Draw_LineWidth(F(a, 0), F(a, 1), F(a, 2), F(a, 3), F(a, 4)); }
void draw_line_width_colour(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* a) { GR_Draw_LineWidthColor(F(a, 0), F(a, 1), F(a, 2), F(a, 3), F(a, 4), C(a, 5), C(a, 6)); }
void draw_rectangle(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* a) { GR_Draw_Rectangle(F(a, 0), F(a, 1), F(a, 2), F(a, 3), B(a, 4)); }
void draw_rectangle_colour(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* a)
{
    GR_Draw_RectangleColor(F(a, 0), F(a, 1), F(a, 2), F(a, 3), C(a, 4), C(a, 5), C(a, 6), C(a, 7), B(a, 8));
}
void draw_roundrect(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* a) { GR_Draw_RoundRect(F(a, 0), F(a, 1), F(a, 2), F(a, 3), 10, 10, B(a, 4)); }
void draw_roundrect_colour(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* a) { GR_Draw_RoundRectColor(F(a, 0), F(a, 1), F(a, 2), F(a, 3), 10, 10, C(a, 4), C(a, 5), B(a, 6)); }
void draw_roundrect_ext(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* a) { GR_Draw_RoundRect(F(a, 0), F(a, 1), F(a, 2), F(a, 3), F(a, 4), F(a, 5), Positive(a, 6)); }
void draw_roundrect_colour_ext(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* a)
{
    GR_Draw_RoundRectColor(F(a, 0), F(a, 1), F(a, 2), F(a, 3), F(a, 4), F(a, 5), C(a, 6), C(a, 7), B(a, 8));
}
void draw_circle(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* a) { GR_Draw_Circle(F(a, 0), F(a, 1), F(a, 2), B(a, 3)); }
void draw_circle_colour(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* a) { GR_Draw_CircleColor(F(a, 0), F(a, 1), F(a, 2), C(a, 3), C(a, 4), B(a, 5)); }
void draw_ellipse(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* a) { GR_Draw_Ellipse(F(a, 0), F(a, 1), F(a, 2), F(a, 3), B(a, 4)); }
void draw_ellipse_colour(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* a) { GR_Draw_EllipseColor(F(a, 0), F(a, 1), F(a, 2), F(a, 3), C(a, 4), C(a, 5), B(a, 6)); }
void draw_triangle(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* a) { GR_Draw_Triangle(F(a, 0), F(a, 1), F(a, 2), F(a, 3), F(a, 4), F(a, 5), Positive(a, 6)); }
void draw_triangle_colour(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* a)
{
    GR_Draw_TriangleColor(F(a, 0), F(a, 1), F(a, 2), F(a, 3), F(a, 4), F(a, 5), C(a, 6), C(a, 7), C(a, 8), B(a, 9));
}
void draw_arrow(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* a) { GR_Draw_Arrow(F(a, 0), F(a, 1), F(a, 2), F(a, 3), F(a, 4)); }
void draw_button(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* a) { GR_Draw_Button(F(a, 0), F(a, 1), F(a, 2), F(a, 3), B(a, 4)); }
void draw_healthbar(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* a)
{
    GR_Draw_Healthbar(F(a, 0), F(a, 1), F(a, 2), F(a, 3), F(a, 4), C(a, 5), C(a, 6), Colour_Merge(C(a, 6), C(a, 7), 0.5f),
        C(a, 7), ArgInt32(a, 8), B(a, 9), B(a, 10));
}
void draw_path(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* a)
{
    const int32_t path = ArgInt32(a, 0);
    const float x = F(a, 1);
    const float y = F(a, 2);
    if (!Path_DrawIndex(path, x, y, B(a, 3))) ScriptError("Trying to drawn non-existing path.");
}
void draw_primitive_begin(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* a) { GR_Draw_PrimitiveBegin(ArgInt32(a, 0), {-1, nullptr}); }
// A texture id or a texture-page entry as builtins hand them out; -1 for none.
void draw_primitive_begin_texture(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* a)
{
    const TextureReference texture = TextureReference_FromArgument(a, 1);
    GR_Draw_PrimitiveBegin(ArgInt32(a, 0), texture);
    if (texture.textureId < 0 && ArgNumberOrPointer(a, 1) != -1) ScriptError("Illegal texture supplied.");
}
void draw_vertex(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* a) { GR_Draw_Vertex(F(a, 0), F(a, 1), 0, 0, GR_DrawColour); }
void draw_vertex_colour(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* a) { GR_Draw_Vertex(F(a, 0), F(a, 1), 0, 0, ColourWithAlpha(C(a, 2), GR_Draw_AlphaByte(F(a, 3)))); }
void VertexTexture(Args a, uint32_t colourWord)
{
    float u = F(a, 2), v = F(a, 3);
    GR_Draw_MapPrimitiveUV(&u, &v);
    GR_Draw_Vertex(F(a, 0), F(a, 1), u, v, colourWord);
}
void draw_vertex_texture(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* a) { VertexTexture(a, GR_DrawColour); }
void draw_vertex_texture_colour(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* a)
{
    VertexTexture(a, ColourWithAlpha(C(a, 4), GR_Draw_AlphaByte(F(a, 5))));
}
void draw_primitive_end(RValue&, KWObjectBase*, KWObjectBase*, int, RValue*) { GR_Draw_PrimitiveEnd(); }


struct PrimitiveEntry {
    const char* name;
    BuiltinFn function;
    int arguments;
};

constexpr PrimitiveEntry PrimitiveEntries[] = {
    {"draw_clear", draw_clear, 1},
    {"draw_clear_alpha", draw_clear_alpha, 2},
    {"draw_point", draw_point, 2},
    {"draw_point_colour", draw_point_colour, 3},
    {"draw_point_color", draw_point_colour, 3},
    {"draw_line", draw_line, 4},
    {"draw_line_colour", draw_line_colour, 6},
    {"draw_line_color", draw_line_colour, 6},
    {"draw_line_width", draw_line_width, 5},
    {"draw_line_width_colour", draw_line_width_colour, 7},
    {"draw_line_width_color", draw_line_width_colour, 7},
    {"draw_rectangle", draw_rectangle, 5},
    {"draw_rectangle_colour", draw_rectangle_colour, 9},
    {"draw_rectangle_color", draw_rectangle_colour, 9},
    {"draw_roundrect", draw_roundrect, 5},
    {"draw_roundrect_colour", draw_roundrect_colour, 7},
    {"draw_roundrect_color", draw_roundrect_colour, 7},
    {"draw_roundrect_ext", draw_roundrect_ext, 7},
    {"draw_roundrect_colour_ext", draw_roundrect_colour_ext, 9},
    {"draw_roundrect_color_ext", draw_roundrect_colour_ext, 9},
    {"draw_circle", draw_circle, 4},
    {"draw_circle_colour", draw_circle_colour, 6},
    {"draw_circle_color", draw_circle_colour, 6},
    {"draw_ellipse", draw_ellipse, 5},
    {"draw_ellipse_colour", draw_ellipse_colour, 7},
    {"draw_ellipse_color", draw_ellipse_colour, 7},
    {"draw_triangle", draw_triangle, 7},
    {"draw_triangle_colour", draw_triangle_colour, 10},
    {"draw_triangle_color", draw_triangle_colour, 10},
    {"draw_arrow", draw_arrow, 5},
    {"draw_button", draw_button, 5},
    {"draw_healthbar", draw_healthbar, 11},
    {"draw_path", draw_path, 4},
    {"draw_primitive_begin", draw_primitive_begin, 1},
    {"draw_primitive_begin_texture", draw_primitive_begin_texture, 2},
    {"draw_vertex", draw_vertex, 2},
    {"draw_vertex_colour", draw_vertex_colour, 4},
    {"draw_vertex_color", draw_vertex_colour, 4},
    {"draw_vertex_texture", draw_vertex_texture, 4},
    {"draw_vertex_texture_colour", draw_vertex_texture_colour, 6},
    {"draw_vertex_texture_color", draw_vertex_texture_colour, 6},
    {"draw_primitive_end", draw_primitive_end, 0},
};

}  // namespace

void Primitives_RegisterBuiltins()
{
    for (const PrimitiveEntry& entry : PrimitiveEntries) Builtin_Register(entry.name, entry.function, entry.arguments);
}
