/*
 * Connects the script drawing functions for shapes, paths and primitives to the GR_Draw routines.
 * Each handler converts its script arguments by position and passes them straight on; none writes
 * the result value. A table pairs script names with handlers and argument counts, and registration
 * walks it once. Primitives are the one group with an order between calls: a begin selects the
 * kind and texture, vertices follow, and an end closes the batch, with the state in between held
 * by the drawing layer and not here.
 */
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
// Goes through a signed integer, so the bit pattern is kept: -1 becomes 0xFFFFFFFF. The top byte
// is not masked off here.
uint32_t C(Args a, int32_t i) { return uint32_t(ArgInt32(a, i)); }
bool B(Args a, int32_t i) { return ArgBool(a, i); }
// The outline flags of draw_roundrect_ext and draw_triangle count any number above 0.
bool Positive(Args a, int32_t i) { return ArgReal(a, i) > 0; }


// Forces the top byte to 255, so the clear is opaque whatever the script passes there: 0x0000FF
// becomes 0xFF0000FF. The alpha variant passes its colour unaltered with a separate alpha.
void F_DrawClear(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* a) { GR_Draw_Clear(C(a, 0) | 0xFF000000u); }
void F_DrawClearAlpha(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* a) { GR_Draw_ClearAlpha(C(a, 0), F(a, 1)); }
void F_DrawPoint(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* a) { GR_Draw_Point(F(a, 0), F(a, 1)); }
void F_DrawPointColour(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* a) { GR_Draw_PointColor(F(a, 0), F(a, 1), C(a, 2)); }
void F_DrawLine(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* a) { GR_Draw_Line(F(a, 0), F(a, 1), F(a, 2), F(a, 3)); }
void F_DrawLineColour(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* a) { GR_Draw_LineColor(F(a, 0), F(a, 1), F(a, 2), F(a, 3), C(a, 4), C(a, 5)); }
void F_DrawLineWidth(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* a) { GR_Draw_LineWidth(F(a, 0), F(a, 1), F(a, 2), F(a, 3), F(a, 4)); }
void F_DrawLineWidthColour(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* a) { GR_Draw_LineWidthColor(F(a, 0), F(a, 1), F(a, 2), F(a, 3), F(a, 4), C(a, 5), C(a, 6)); }
void F_DrawRectangle(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* a) { GR_Draw_Rectangle(F(a, 0), F(a, 1), F(a, 2), F(a, 3), B(a, 4)); }
void F_DrawRectangleColour(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* a)
{
    GR_Draw_RectangleColor(F(a, 0), F(a, 1), F(a, 2), F(a, 3), C(a, 4), C(a, 5), C(a, 6), C(a, 7), B(a, 8));
}
// The corner size is fixed at 10 by 10; the _ext form takes it from arguments 4 and 5 instead,
// which moves its outline flag from argument 4 to 6.
void F_DrawRoundrect(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* a) { GR_Draw_RoundRect(F(a, 0), F(a, 1), F(a, 2), F(a, 3), 10, 10, B(a, 4)); }
void F_DrawRoundrectColour(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* a) { GR_Draw_RoundRectColor(F(a, 0), F(a, 1), F(a, 2), F(a, 3), 10, 10, C(a, 4), C(a, 5), B(a, 6)); }
void F_DrawRoundrectExt(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* a) { GR_Draw_RoundRect(F(a, 0), F(a, 1), F(a, 2), F(a, 3), F(a, 4), F(a, 5), Positive(a, 6)); }
// With the corner sizes at 4 and 5, the two colours sit at 6 and 7 and the outline flag at 8, each
// two places later than in the form without _ext.
void F_DrawRoundrectColourExt(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* a)
{
    GR_Draw_RoundRectColor(F(a, 0), F(a, 1), F(a, 2), F(a, 3), F(a, 4), F(a, 5), C(a, 6), C(a, 7), B(a, 8));
}
void F_DrawCircle(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* a) { GR_Draw_Circle(F(a, 0), F(a, 1), F(a, 2), B(a, 3)); }
void F_DrawCircleColour(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* a) { GR_Draw_CircleColor(F(a, 0), F(a, 1), F(a, 2), C(a, 3), C(a, 4), B(a, 5)); }
void F_DrawEllipse(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* a) { GR_Draw_Ellipse(F(a, 0), F(a, 1), F(a, 2), F(a, 3), B(a, 4)); }
void F_DrawEllipseColour(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* a) { GR_Draw_EllipseColor(F(a, 0), F(a, 1), F(a, 2), F(a, 3), C(a, 4), C(a, 5), B(a, 6)); }
void F_DrawTriangle(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* a) { GR_Draw_Triangle(F(a, 0), F(a, 1), F(a, 2), F(a, 3), F(a, 4), F(a, 5), Positive(a, 6)); }
// One colour per corner, in the order of the points. The outline flag is read with ArgBool here,
// not with Positive as in draw_triangle.
void F_DrawTriangleColour(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* a)
{
    GR_Draw_TriangleColor(F(a, 0), F(a, 1), F(a, 2), F(a, 3), F(a, 4), F(a, 5), C(a, 6), C(a, 7), C(a, 8), B(a, 9));
}
void F_DrawArrow(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* a) { GR_Draw_Arrow(F(a, 0), F(a, 1), F(a, 2), F(a, 3), F(a, 4)); }
void F_DrawButton(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* a) { GR_Draw_Button(F(a, 0), F(a, 1), F(a, 2), F(a, 3), B(a, 4)); }
// Scripts give the bar's two end colours, arguments 6 and 7. The routine also wants a middle one,
// which is made here as an even blend of the two.
void F_DrawHealthbar(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* a)
{
    GR_Draw_Healthbar(F(a, 0), F(a, 1), F(a, 2), F(a, 3), F(a, 4), C(a, 5), C(a, 6), Colour_Merge(C(a, 6), C(a, 7), 0.5f),
        C(a, 7), ArgInt32(a, 8), B(a, 9), B(a, 10));
}
// The index test is left to Path_DrawIndex, whose false result means nothing was drawn and becomes
// the script error.
void F_DrawPath(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* a)
{
    const int32_t path = ArgInt32(a, 0);
    const float x = F(a, 1);
    const float y = F(a, 2);
    if (!Path_DrawIndex(path, x, y, B(a, 3))) ScriptError("Trying to drawn non-existing path.");
}
// A texture id of -1 with no page entry starts an untextured primitive.
void F_DrawPrimitiveBegin(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* a) { GR_Draw_PrimitiveBegin(ArgInt32(a, 0), {-1, nullptr}); }
// A texture id or a texture-page entry as builtins hand them out; -1 for none.
void F_DrawPrimitiveBeginTexture(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* a)
{
    const TextureReference texture = TextureReference_FromArgument(a, 1);
    // The primitive is begun before the texture is checked, so a bad texture still opens one and
    // the error follows. An argument of exactly -1 is a deliberate request for no texture and
    // raises none.
    GR_Draw_PrimitiveBegin(ArgInt32(a, 0), texture);
    if (texture.textureId < 0 && ArgNumberOrPointer(a, 1) != -1) ScriptError("Illegal texture supplied.");
}
// Uses the current draw colour word as it stands; the texture coordinates are 0, 0 because the
// script supplies none.
void F_DrawVertex(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* a) { GR_Draw_Vertex(F(a, 0), F(a, 1), 0, 0, GR_DrawColour); }
// The script's alpha is a separate float, turned into a byte and combined with the colour, since a
// vertex takes both in a single word.
void F_DrawVertexColour(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* a) { GR_Draw_Vertex(F(a, 0), F(a, 1), 0, 0, ColourWithAlpha(C(a, 2), GR_Draw_AlphaByte(F(a, 3)))); }
// Shared by both textured vertex handlers, which differ only in where the colour word comes from.
void VertexTexture(Args a, uint32_t colourWord)
{
    float u = F(a, 2), v = F(a, 3);
    // Rewrites u and v in place for the texture of the current primitive, so it must run before
    // the vertex is submitted and after the primitive was begun.
    GR_Draw_MapPrimitiveUV(&u, &v);
    GR_Draw_Vertex(F(a, 0), F(a, 1), u, v, colourWord);
}
void F_DrawVertexTexture(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* a) { VertexTexture(a, GR_DrawColour); }
void F_DrawVertexTextureColour(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* a)
{
    VertexTexture(a, ColourWithAlpha(C(a, 4), GR_Draw_AlphaByte(F(a, 5))));
}
void F_DrawPrimitiveEnd(RValue&, KWObjectBase*, KWObjectBase*, int, RValue*) { GR_Draw_PrimitiveEnd(); }


// The count must cover the highest argument index the handler reads: draw_healthbar reads up to
// index 10 and so declares 11.
struct PrimitiveEntry {
    const char* name;
    BuiltinFn function;
    int arguments;
};

// The colour and color spellings are separate entries sharing one handler, so a changed argument
// count has to be changed in both rows.
constexpr PrimitiveEntry PrimitiveEntries[] = {
    {"draw_clear", F_DrawClear, 1},
    {"draw_clear_alpha", F_DrawClearAlpha, 2},
    {"draw_point", F_DrawPoint, 2},
    {"draw_point_colour", F_DrawPointColour, 3},
    {"draw_point_color", F_DrawPointColour, 3},
    {"draw_line", F_DrawLine, 4},
    {"draw_line_colour", F_DrawLineColour, 6},
    {"draw_line_color", F_DrawLineColour, 6},
    {"draw_line_width", F_DrawLineWidth, 5},
    {"draw_line_width_colour", F_DrawLineWidthColour, 7},
    {"draw_line_width_color", F_DrawLineWidthColour, 7},
    {"draw_rectangle", F_DrawRectangle, 5},
    {"draw_rectangle_colour", F_DrawRectangleColour, 9},
    {"draw_rectangle_color", F_DrawRectangleColour, 9},
    {"draw_roundrect", F_DrawRoundrect, 5},
    {"draw_roundrect_colour", F_DrawRoundrectColour, 7},
    {"draw_roundrect_color", F_DrawRoundrectColour, 7},
    {"draw_roundrect_ext", F_DrawRoundrectExt, 7},
    {"draw_roundrect_colour_ext", F_DrawRoundrectColourExt, 9},
    {"draw_roundrect_color_ext", F_DrawRoundrectColourExt, 9},
    {"draw_circle", F_DrawCircle, 4},
    {"draw_circle_colour", F_DrawCircleColour, 6},
    {"draw_circle_color", F_DrawCircleColour, 6},
    {"draw_ellipse", F_DrawEllipse, 5},
    {"draw_ellipse_colour", F_DrawEllipseColour, 7},
    {"draw_ellipse_color", F_DrawEllipseColour, 7},
    {"draw_triangle", F_DrawTriangle, 7},
    {"draw_triangle_colour", F_DrawTriangleColour, 10},
    {"draw_triangle_color", F_DrawTriangleColour, 10},
    {"draw_arrow", F_DrawArrow, 5},
    {"draw_button", F_DrawButton, 5},
    {"draw_healthbar", F_DrawHealthbar, 11},
    {"draw_path", F_DrawPath, 4},
    {"draw_primitive_begin", F_DrawPrimitiveBegin, 1},
    {"draw_primitive_begin_texture", F_DrawPrimitiveBeginTexture, 2},
    {"draw_vertex", F_DrawVertex, 2},
    {"draw_vertex_colour", F_DrawVertexColour, 4},
    {"draw_vertex_color", F_DrawVertexColour, 4},
    {"draw_vertex_texture", F_DrawVertexTexture, 4},
    {"draw_vertex_texture_colour", F_DrawVertexTextureColour, 6},
    {"draw_vertex_texture_color", F_DrawVertexTextureColour, 6},
    {"draw_primitive_end", F_DrawPrimitiveEnd, 0},
};

}  // namespace

// Supplies the whole table to the builtin registry; a handler with no row here cannot be reached
// by name from a script through this function.
void Primitives_RegisterBuiltins()
{
    for (const PrimitiveEntry& entry : PrimitiveEntries) Builtin_Register(entry.name, entry.function, entry.arguments);
}
