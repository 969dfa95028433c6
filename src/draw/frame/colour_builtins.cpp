/*
 * Lets scripts read and set the draw colour, alpha and some drawing switches, and pack, unpack and
 * mix colours. The functions share one signature: they read arguments by index from `args`, then
 * call the graphics code, set a flag or do the arithmetic themselves, and getters write to
 * `result`. DrawState_RegisterBuiltins walks ColourEntries and registers each row, so a function
 * here reaches scripts only through a row there. A colour is one number with red in the low byte,
 * green in the next and blue in the third.
 */
#include "draw/frame/colour_builtins.h"

#include "core/builtins/builtin_arguments.h"
#include "core/builtins/builtin_function_table.h"
#include "draw/frame/room_draw.h"
#include "gfx/device/colour_conversion.h"
#include "gfx/state/builtin_values.h"
#include "gfx/state/draw_state.h"

#include <algorithm>

namespace {

void F_DrawSetColour(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args) { GR_Draw_SetColor(ArgInt32(args, 0)); }

void F_DrawGetColour(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue*)
{
    // The mask drops the byte above blue: 0xFF0000FF is returned as 0x0000FF, which is 255 or pure
    // red.
    BuiltinResult_Real(result, GR_Draw_GetColor() & 0xFFFFFFu);
}

void F_DrawSetAlpha(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args) { GR_Draw_SetAlpha(ArgFloat(args, 0)); }

void F_DrawGetAlpha(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue*)
{
    BuiltinResult_Real(result, GR_Draw_GetAlpha());
}

void F_DrawSetCirclePrecision(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    GR_Draw_SetCirclePrecision(ArgInt32(args, 0));
}

void F_DrawGetCirclePrecision(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue*)
{
    BuiltinResult_Real(result, GR_Draw_GetCirclePrecision());
}

void F_MakeColourRgb(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    const double red = ArgInt32(args, 0), green = ArgInt32(args, 1), blue = ArgInt32(args, 2);
    // Red 255, green 128 and blue 0 give 255 + 32768 + 0 = 33023. Components are not limited to 0
    // to 255, so a red of 256 counts as one step of green.
    BuiltinResult_Real(result, red + green * 256.0 + blue * 65536.0);
}

void F_MakeColourHsv(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    BuiltinResult_Real(result, HSV_ToColour(HSV_Make(ArgFloat(args, 0), ArgFloat(args, 1), ArgFloat(args, 2))));
}

void F_ColourGetRed(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    BuiltinResult_Real(result, uint32_t(ArgInt32(args, 0)) & 0xFF);
}

void F_ColourGetGreen(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    // The shift binds tighter than the mask: 33023 >> 8 is 128, and 128 & 0xFF stays 128. The
    // unsigned conversion makes a negative colour shift in zeros.
    BuiltinResult_Real(result, uint32_t(ArgInt32(args, 0)) >> 8 & 0xFF);
}

void F_ColourGetBlue(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    // The mask removes the byte above blue, so 0xFF800000 gives 128.
    BuiltinResult_Real(result, uint32_t(ArgInt32(args, 0)) >> 16 & 0xFF);
}

// Converts the whole colour and keeps the hue; the saturation and value builtins repeat the
// conversion for their own component.
void F_ColourGetHue(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    BuiltinResult_Real(result, Colour_ToHSV(uint32_t(ArgInt32(args, 0))).hue);
}

void F_ColourGetSaturation(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    BuiltinResult_Real(result, Colour_ToHSV(uint32_t(ArgInt32(args, 0))).saturation);
}

void F_ColourGetValue(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    BuiltinResult_Real(result, Colour_ToHSV(uint32_t(ArgInt32(args, 0))).value);
}

void F_MergeColour(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    BuiltinResult_Real(result, Colour_Merge(uint32_t(ArgInt32(args, 0)), uint32_t(ArgInt32(args, 1)), ArgFloat(args, 2)));
}

// Only stores the switch; nothing is drawn or redrawn by the call.
void F_DrawEnableDrawevent(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args) { AutomaticDraw = ArgBool(args, 0); }

void F_ShaderEnableCornerId(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args) { GR_CornerIdsOn = ArgBool(args, 0); }

void F_DrawEnableSwfAa(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args) { GR_SwfAAEnabled = ArgBool(args, 0); }

void F_DrawSetSwfAaLevel(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    const float level = ArgFloat(args, 0);
    // Held between 0 and 1: 1.7 becomes 1 and -0.5 becomes 0. A NaN fails the comparison and so
    // becomes 0 as well.
    GR_SwfAALevel = level >= 0.0f ? std::min(level, 1.0f) : 0.0f;
}

void F_DrawGetSwfAaLevel(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue*)
{
    BuiltinResult_Real(result, GR_SwfAALevel);
}

void F_DrawEnableSkeletonBlendmodes(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    GR_SkeletonBlendModes = ArgBool(args, 0);
    // Returns -1 whatever the switch was set to; the other setters here leave the result alone.
    BuiltinResult_Real(result, -1.0);
}

void F_DrawGetEnableSkeletonBlendmodes(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue*)
{
    BuiltinResult_Real(result, GR_SkeletonBlendModes ? 1.0 : 0.0);
}

struct ColourEntry {
    const char* name;
    BuiltinFn function;
    // Must be one more than the highest index the function reads from `args`, because the
    // functions ignore the count passed to them.
    int arguments;
};

// Both spellings of a name point to the same function, so they cannot drift apart. A new builtin
// with "colour" in its name needs two rows.
constexpr ColourEntry ColourEntries[] = {
    {"draw_set_colour", F_DrawSetColour, 1},
    {"draw_set_color", F_DrawSetColour, 1},
    {"draw_get_colour", F_DrawGetColour, 0},
    {"draw_get_color", F_DrawGetColour, 0},
    {"draw_set_alpha", F_DrawSetAlpha, 1},
    {"draw_get_alpha", F_DrawGetAlpha, 0},
    {"draw_set_circle_precision", F_DrawSetCirclePrecision, 1},
    {"draw_get_circle_precision", F_DrawGetCirclePrecision, 0},
    {"make_colour_rgb", F_MakeColourRgb, 3},
    {"make_color_rgb", F_MakeColourRgb, 3},
    {"make_colour_hsv", F_MakeColourHsv, 3},
    {"make_color_hsv", F_MakeColourHsv, 3},
    {"colour_get_red", F_ColourGetRed, 1},
    {"color_get_red", F_ColourGetRed, 1},
    {"colour_get_green", F_ColourGetGreen, 1},
    {"color_get_green", F_ColourGetGreen, 1},
    {"colour_get_blue", F_ColourGetBlue, 1},
    {"color_get_blue", F_ColourGetBlue, 1},
    {"colour_get_hue", F_ColourGetHue, 1},
    {"color_get_hue", F_ColourGetHue, 1},
    {"colour_get_saturation", F_ColourGetSaturation, 1},
    {"color_get_saturation", F_ColourGetSaturation, 1},
    {"colour_get_value", F_ColourGetValue, 1},
    {"color_get_value", F_ColourGetValue, 1},
    {"merge_colour", F_MergeColour, 3},
    {"merge_color", F_MergeColour, 3},
    {"draw_enable_drawevent", F_DrawEnableDrawevent, 1},
    {"shader_enable_corner_id", F_ShaderEnableCornerId, 1},
    {"draw_enable_swf_aa", F_DrawEnableSwfAa, 1},
    {"draw_set_swf_aa_level", F_DrawSetSwfAaLevel, 1},
    {"draw_get_swf_aa_level", F_DrawGetSwfAaLevel, 0},
    {"draw_enable_skeleton_blendmodes", F_DrawEnableSkeletonBlendmodes, 1},
    {"draw_get_enable_skeleton_blendmodes", F_DrawGetEnableSkeletonBlendmodes, 0},
};

}  // namespace

void DrawState_RegisterBuiltins()
{
    for (const ColourEntry& entry : ColourEntries) Builtin_Register(entry.name, entry.function, entry.arguments);
}
