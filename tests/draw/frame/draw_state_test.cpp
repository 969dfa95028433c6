// The draw state as scripts set it through the colour builtins, the colour conversions they
// answer with, the four corner colours of a textured quad, the circle tables and the depth clamp.
#include "core/builtins/builtin_function_table.h"
#include "draw/frame/colour_builtins.h"
#include "draw/frame/room_draw.h"
#include "draw/registered_builtin.h"
#include "draw/text/text_draw.h"
#include "gfx/state/draw_state.h"
#include "script/code/function_lookup.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// Sets the draw state through its builtins and checks the globals behind them, and calls the quad,
// depth and circle functions directly. Calls go through CallDrawState, which registers the
// builtins on first use and checks that the number of arguments matches the registered count. The
// fixture restores the colour, corner ids, circle table, depth and automatic drawing around each
// test; tests that touch other switches have to put those back themselves.
RValue CallDrawState(const char* name, std::vector<RValue> args)
{
    static const bool registered = (DrawState_RegisterBuiltins(), true);
    (void)registered;
    int32_t count = 0;
    BuiltinFn function = RegisteredBuiltin(name, &count);
    EXPECT_EQ(count, int32_t(args.size())) << name;
    return CallBuiltinFunction(function, args);
}

// The kind of the result is not checked, so this suits only builtins that answer with a number.
double NumberOf(const char* name, std::vector<RValue> args) { return CallDrawState(name, std::move(args)).real; }

RValue Num(double number) { return RValue_Real(number); }

class DrawState : public ::testing::Test {
protected:
    void SetUp() override
    {
        GR_DefaultColour = 0xFFFFFFFFu;
        GR_Draw_ResetColour();
        GR_CornerIdsOn = false;
    }
    void TearDown() override
    {
        // Running SetUp again undoes a changed default colour, which the start colour test leaves
        // behind.
        SetUp();
        GR_Draw_InitCircleTable();
        SetDrawDepth(0.0f);
        AutomaticDraw = true;
    }
};

TEST_F(DrawState, AlphaIsClampedAndTruncatedIntoTheColourWord)
{
    struct Case {
        double alpha;
        int32_t stored;
    };
    // The alpha is clamped to 0 to 1, scaled by 255 and cut, not rounded: 0.5 gives 127.5 and is
    // stored as 127, so it reads back as 127/255, about 0.498. NaN is stored as 0.
    for (const Case& c : {Case{1.5, 255}, Case{-1.0, 0}, Case{0.5, 127}, Case{NAN, 0}, Case{1.0, 255}}) {
        SCOPED_TRACE(c.alpha);
        CallDrawState("draw_set_alpha", {Num(c.alpha)});
        EXPECT_EQ(GR_DrawAlpha, c.stored);
        EXPECT_EQ(GR_DrawColour >> 24, uint32_t(c.stored));
        EXPECT_FLOAT_EQ(NumberOf("draw_get_alpha", {}), float(c.stored) / 255.0f);
    }
}

TEST_F(DrawState, ColourKeepsTheAlphaByteAndAnswersWithoutIt)
{
    CallDrawState("draw_set_alpha", {Num(0.5)});
    CallDrawState("draw_set_colour", {Num(255)});
    EXPECT_EQ(GR_Draw_GetColor(), 0x7F0000FFu);
    EXPECT_EQ(NumberOf("draw_get_colour", {}), 255.0);
    // -1 has every bit set, but only the low 24 are taken, so the alpha byte stays 0x7F from the
    // 0.5 set above.
    CallDrawState("draw_set_color", {Num(-1)});
    EXPECT_EQ(GR_Draw_GetColor(), 0x7FFFFFFFu);
    EXPECT_EQ(NumberOf("draw_get_color", {}), double(0xFFFFFF));
}

TEST_F(DrawState, ColourBuiltinsAnswer)
{
    struct Case {
        const char* name;
        std::vector<RValue> args;
        double expected;
    };
    // The rows run in order, and the last one reads the switch that the row before it set. Red is
    // the low byte, so 0x123456 has red 0x56. The rgb builtin does not limit a channel, so 300
    // comes back as 300, while the hsv one caps a value of 300 at 255 and gives white. Merging
    // black and white at 0.5 gives 127.5 a channel, which ends as 0x80.
    const Case cases[] = {
        {"make_colour_rgb", {Num(300), Num(0), Num(0)}, 300},
        {"make_color_rgb", {Num(1), Num(2), Num(3)}, 1 + 2 * 256 + 3 * 65536},
        {"make_colour_hsv", {Num(0), Num(0), Num(300)}, double(0xFFFFFF)},
        {"make_color_hsv", {Num(0), Num(255), Num(255)}, 0xFF},
        {"colour_get_red", {Num(0x123456)}, 0x56},
        {"color_get_green", {Num(0x123456)}, 0x34},
        {"colour_get_blue", {Num(0x123456)}, 0x12},
        {"colour_get_hue", {Num(255)}, 0},
        {"color_get_saturation", {Num(255)}, 255},
        {"colour_get_value", {Num(0x10FF20)}, 255},
        {"color_get_value", {Num(0x000080)}, 128},
        {"merge_colour", {Num(0), Num(0xFFFFFF), Num(0.5)}, double(0x808080)},
        {"draw_get_swf_aa_level", {}, 1},
        {"draw_enable_skeleton_blendmodes", {Num(1)}, -1},
        {"draw_get_enable_skeleton_blendmodes", {}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(NumberOf(c.name, c.args), c.expected, 1e-3);
    }
    // Unlike the builtin, this function keeps only the low byte of a channel: 300 - 256 = 44.
    EXPECT_EQ(GR_MakeColor(300, 0, 0), 44u);
    // TearDown does not cover this switch, so it is turned off here.
    CallDrawState("draw_enable_skeleton_blendmodes", {Num(0)});
}

TEST_F(DrawState, SwitchesFollowTheirBuiltins)
{
    CallDrawState("draw_enable_drawevent", {Num(0)});
    EXPECT_FALSE(AutomaticDraw);
    CallDrawState("shader_enable_corner_id", {Num(1)});
    EXPECT_TRUE(GR_CornerIdsOn);
    CallDrawState("draw_enable_swf_aa", {Num(1)});
    EXPECT_TRUE(GR_SwfAAEnabled);
    CallDrawState("draw_enable_swf_aa", {Num(0)});
    CallDrawState("draw_set_swf_aa_level", {Num(3)});
    // The level is held between 0 and 1, so 3 is kept as 1 and -2 as 0; the last call puts it back
    // to 1.
    EXPECT_EQ(GR_SwfAALevel, 1.0f);
    CallDrawState("draw_set_swf_aa_level", {Num(-2)});
    EXPECT_EQ(GR_SwfAALevel, 0.0f);
    CallDrawState("draw_set_swf_aa_level", {Num(1)});
}

TEST_F(DrawState, CirclePrecisionIsAMultipleOfFourWithinFourToSixtyFour)
{
    struct Case {
        int asked, kept;
    };
    // The precision is cut down to a multiple of four and held within 4 to 64: 30 becomes 28 and
    // 63 becomes 60, while 2 would be cut to 0 and is raised to 4.
    for (const Case& c : {Case{2, 4}, Case{5, 4}, Case{7, 4}, Case{30, 28}, Case{63, 60}, Case{64, 64}, Case{66, 64},
                          Case{100, 64}, Case{-8, 4}}) {
        SCOPED_TRACE(c.asked);
        CallDrawState("draw_set_circle_precision", {Num(c.asked)});
        EXPECT_EQ(NumberOf("draw_get_circle_precision", {}), c.kept);
        EXPECT_FLOAT_EQ(GR_CircleCos[0], 1.0f);
        // The entry at index kept repeats the starting point to close the circle, so the tables
        // need one entry more than the precision, 65 at the largest.
        EXPECT_NEAR(GR_CircleCos[c.kept], 1.0f, 1e-6);
        EXPECT_NEAR(GR_CircleSin[c.kept], 0.0f, 1e-6);
        // A quarter turn falls exactly on an entry because the precision divides by four: at 28 it
        // is entry 7, where the sine is 1.
        EXPECT_NEAR(GR_CircleSin[c.kept / 4], 1.0f, 1e-6);
    }
    GR_Draw_InitCircleTable();
    EXPECT_EQ(GR_Draw_GetCirclePrecision(), 24);
}

TEST_F(DrawState, QuadCornersCarryTheAlphaAndTheCornerIds)
{
    struct Case {
        uint32_t colour;
        float alpha;
        bool tagged;
        uint32_t corners[4];
    };
    // With ids on, bit 0 holds the low bit of the corner number and bit 16 the high bit, replacing
    // those colour bits. For white, corner 0 clears both, corner 1 clears only bit 16, corner 2
    // clears only bit 0 and corner 3 keeps both. Alpha is clamped and cut as for the draw colour,
    // so 0.5 gives 0x7F.
    const Case cases[] = {
        {0xFFFFFF, 1.0f, false, {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF}},
        {0xFFFFFF, 1.0f, true, {0xFFFEFFFE, 0xFFFEFFFF, 0xFFFFFFFE, 0xFFFFFFFF}},
        {0x123456, 0.5f, false, {0x7F123456, 0x7F123456, 0x7F123456, 0x7F123456}},
        {0xFF123456, 2.0f, false, {0xFF123456, 0xFF123456, 0xFF123456, 0xFF123456}},
        {0xFFFFFF, -1.0f, false, {0x00FFFFFF, 0x00FFFFFF, 0x00FFFFFF, 0x00FFFFFF}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.colour);
        // The switch is global, so each row sets it either way; otherwise the tagged row would
        // carry over into those after it.
        GR_CornerIdsOn = c.tagged;
        uint32_t corners[4] = {};
        GR_Draw_QuadColours(c.colour, c.alpha, corners);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(corners[i], c.corners[i]) << i;
    }
}

TEST_F(DrawState, DepthIsClampedAndANaNKept)
{
    struct Case {
        float asked, kept;
    };
    for (const Case& c : {Case{20000, 16000}, Case{-20000, -16000}, Case{12.5f, 12.5f}}) {
        SetDrawDepth(c.asked);
        EXPECT_EQ(GR_DrawDepth, c.kept);
    }
    // NaN does not equal itself, so it cannot be a row of the table above and needs its own check.
    SetDrawDepth(NAN);
    EXPECT_TRUE(std::isnan(GR_DrawDepth));
}

TEST_F(DrawState, StartColourSetsTheDefaultAndAFinishedGameReturnsToIt)
{
    CallDrawState("draw_set_alpha", {Num(0.5)});
    GR_Draw_SetStartColour(0x80FF0000u);
    EXPECT_EQ(GR_DrawColour, 0x80FF0000u);
    // The start colour replaces the whole colour word, but the separately kept alpha stays at the
    // 127 set before it.
    EXPECT_EQ(GR_DrawAlpha, 127);
    CallDrawState("draw_set_colour", {Num(0x00FF00)});
    GR_Text_Reset();
    EXPECT_EQ(GR_DrawColour, 0x80FF0000u);
    // The reset brings back the start colour with its 0x80 top byte, yet sets the separate alpha
    // to 255, so the two need not agree.
    EXPECT_EQ(GR_DrawAlpha, 255);
}

}  // namespace
