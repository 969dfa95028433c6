#include "draw/frame/colour_builtins.h"

#include "core/builtins/builtin_arguments.h"
#include "core/builtins/builtin_function_table.h"
#include "draw/frame/room_draw.h"
#include "gfx/device/colour_conversion.h"
#include "gfx/state/builtin_values.h"
#include "gfx/state/draw_state.h"

#include <algorithm>

namespace {

void draw_set_colour(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args) { GR_Draw_SetColor(ArgInt32(args, 0)); }

void draw_get_colour(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue*)
{
    BuiltinResult_Real(result, GR_Draw_GetColor() & 0xFFFFFFu);
}

void draw_set_alpha(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args) { GR_Draw_SetAlpha(ArgFloat(args, 0)); }

void draw_get_alpha(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue*)
{
    BuiltinResult_Real(result, GR_Draw_GetAlpha());
}

void draw_set_circle_precision(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    GR_Draw_SetCirclePrecision(ArgInt32(args, 0));
}

void draw_get_circle_precision(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue*)
{
    BuiltinResult_Real(result, GR_Draw_GetCirclePrecision());
}

void make_colour_rgb(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    const double red = ArgInt32(args, 0), green = ArgInt32(args, 1), blue = ArgInt32(args, 2);
    BuiltinResult_Real(result, red + green * 256.0 + blue * 65536.0);
}

void make_colour_hsv(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    BuiltinResult_Real(result, HSV_ToColour(HSV_Make(ArgFloat(args, 0), ArgFloat(args, 1), ArgFloat(args, 2))));
}

void colour_get_red(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    BuiltinResult_Real(result, uint32_t(ArgInt32(args, 0)) & 0xFF);
}

void colour_get_green(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    BuiltinResult_Real(result, uint32_t(ArgInt32(args, 0)) >> 8 & 0xFF);
}

void colour_get_blue(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    BuiltinResult_Real(result, uint32_t(ArgInt32(args, 0)) >> 16 & 0xFF);
}

void colour_get_hue(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    BuiltinResult_Real(result, Colour_ToHSV(uint32_t(ArgInt32(args, 0))).hue);
}

void colour_get_saturation(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    BuiltinResult_Real(result, Colour_ToHSV(uint32_t(ArgInt32(args, 0))).saturation);
}

void colour_get_value(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    BuiltinResult_Real(result, Colour_ToHSV(uint32_t(ArgInt32(args, 0))).value);
}

void merge_colour(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    BuiltinResult_Real(result, Colour_Merge(uint32_t(ArgInt32(args, 0)), uint32_t(ArgInt32(args, 1)), ArgFloat(args, 2)));
}

void draw_enable_drawevent(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args) { AutomaticDraw = ArgBool(args, 0); }

void shader_enable_corner_id(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args) { GR_CornerIdsOn = ArgBool(args, 0); }

void draw_enable_swf_aa(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args) { GR_SwfAAEnabled = ArgBool(args, 0); }

void draw_set_swf_aa_level(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    const float level = ArgFloat(args, 0);
    GR_SwfAALevel = level >= 0.0f ? std::min(level, 1.0f) : 0.0f;
}

void draw_get_swf_aa_level(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue*)
{
    BuiltinResult_Real(result, GR_SwfAALevel);
}

void draw_enable_skeleton_blendmodes(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    GR_SkeletonBlendModes = ArgBool(args, 0);
    BuiltinResult_Real(result, -1.0);
}

void draw_get_enable_skeleton_blendmodes(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue*)
{
    BuiltinResult_Real(result, GR_SkeletonBlendModes ? 1.0 : 0.0);
}

struct ColourEntry {
    const char* name;
    BuiltinFn function;
    int arguments;
};

constexpr ColourEntry ColourEntries[] = {
    {"draw_set_colour", draw_set_colour, 1},
    {"draw_set_color", draw_set_colour, 1},
    {"draw_get_colour", draw_get_colour, 0},
    {"draw_get_color", draw_get_colour, 0},
    {"draw_set_alpha", draw_set_alpha, 1},
    {"draw_get_alpha", draw_get_alpha, 0},
    {"draw_set_circle_precision", draw_set_circle_precision, 1},
    {"draw_get_circle_precision", draw_get_circle_precision, 0},
    {"make_colour_rgb", make_colour_rgb, 3},
    {"make_color_rgb", make_colour_rgb, 3},
    {"make_colour_hsv", make_colour_hsv, 3},
    {"make_color_hsv", make_colour_hsv, 3},
    {"colour_get_red", colour_get_red, 1},
    {"color_get_red", colour_get_red, 1},
    {"colour_get_green", colour_get_green, 1},
    {"color_get_green", colour_get_green, 1},
    {"colour_get_blue", colour_get_blue, 1},
    {"color_get_blue", colour_get_blue, 1},
    {"colour_get_hue", colour_get_hue, 1},
    {"color_get_hue", colour_get_hue, 1},
    {"colour_get_saturation", colour_get_saturation, 1},
    {"color_get_saturation", colour_get_saturation, 1},
    {"colour_get_value", colour_get_value, 1},
    {"color_get_value", colour_get_value, 1},
    {"merge_colour", merge_colour, 3},
    {"merge_color", merge_colour, 3},
    {"draw_enable_drawevent", draw_enable_drawevent, 1},
    {"shader_enable_corner_id", shader_enable_corner_id, 1},
    {"draw_enable_swf_aa", draw_enable_swf_aa, 1},
    {"draw_set_swf_aa_level", draw_set_swf_aa_level, 1},
    {"draw_get_swf_aa_level", draw_get_swf_aa_level, 0},
    {"draw_enable_skeleton_blendmodes", draw_enable_skeleton_blendmodes, 1},
    {"draw_get_enable_skeleton_blendmodes", draw_get_enable_skeleton_blendmodes, 0},
};

}  // namespace

void DrawState_RegisterBuiltins()
{
    for (const ColourEntry& entry : ColourEntries) Builtin_Register(entry.name, entry.function, entry.arguments);
}
