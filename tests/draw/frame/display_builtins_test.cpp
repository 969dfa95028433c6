// The display and window builtins as scripts call them, on a headless SDL window: the offscreen
// driver has one 1024 x 768 display, no borders, and a desktop pointer that stays at (0, 0).
#include "draw/frame/display_builtins.h"

#include "core/arrays/array_results.h"
#include "core/arrays/ref_dynamic_array.h"
#include "core/runtime/frame_pacing_state.h"
#include "core/text/shared_text.h"
#include "core/values/value_copy.h"
#include "draw/registered_builtin.h"
#include "gfx/device/game_window.h"
#include "gfx/device/graphics_device.h"
#include "gfx/device/graphics_frame.h"
#include "platform/system/clock.h"
#include "platform/window/sdl_gl_window.h"
#include "script/code/function_lookup.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// The display builtins with their argument counts, in the order the module registers them, which
// gives their function ids.
struct Row {
    const char* name;
    int32_t count;
};
// Each spelling needs its own row, as with window_set_colour and window_set_color, because each is
// registered on its own and takes an id. A builtin added in the middle of the module's list must
// be added at the same place here, or every later row fails.
constexpr Row kRows[] = {{"display_get_width", 0}, {"display_get_height", 0}, {"display_get_frequency", 0},
    {"display_get_orientation", 0}, {"display_reset", 2}, {"display_mouse_get_x", 0}, {"display_mouse_get_y", 0},
    {"display_mouse_set", 2}, {"display_set_timing_method", 1}, {"display_get_timing_method", 0},
    {"display_set_sleep_margin", 1}, {"display_get_sleep_margin", 0}, {"display_set_windows_alternate_sync", 1},
    {"display_set_ui_visibility", 1}, {"window_get_visible", 0}, {"window_set_visible", 1}, {"window_set_showborder", 1},
    {"window_set_showicons", 1}, {"window_set_stayontop", 1}, {"window_set_sizeable", 1}, {"window_default", 0},
    {"window_view_mouse_set", 3}, {"window_views_mouse_set", 2}, {"window_get_showborder", 0},
    {"window_get_showicons", 0}, {"window_get_stayontop", 0}, {"window_get_sizeable", 0}, {"window_set_fullscreen", 1},
    {"window_get_fullscreen", 0}, {"window_set_caption", 1}, {"window_get_caption", 0}, {"window_set_cursor", 1},
    {"window_get_cursor", 0}, {"window_set_colour", 1}, {"window_set_color", 1}, {"window_get_colour", 0},
    {"window_get_color", 0}, {"window_set_min_width", 1}, {"window_set_max_width", 1}, {"window_set_min_height", 1},
    {"window_set_max_height", 1}, {"window_set_position", 2}, {"window_set_size", 2}, {"window_set_rectangle", 4},
    {"window_center", 0}, {"window_get_x", 0}, {"window_get_y", 0}, {"window_get_width", 0}, {"window_get_height", 0},
    {"window_get_visible_rects", 4}, {"window_mouse_get_x", 0}, {"window_mouse_get_y", 0}, {"window_mouse_set", 2},
    {"window_view_mouse_get_x", 1}, {"window_view_mouse_get_y", 1}, {"window_views_mouse_get_x", 0},
    {"window_views_mouse_get_y", 0}};

RValue CallDisplayBuiltin(const char* name, std::vector<RValue> args = {})
{
    // The comma expression runs the registration once, on the first call in the process, and the
    // static keeps later tests from registering the same names again.
    static const bool registered = (DisplayBuiltins_Register(), true);
    (void)registered;
    int32_t count = 0;
    return CallBuiltinFunction(RegisteredBuiltin(name, &count), args);
}

// A result that is not a number becomes NaN, which equals nothing, so an EXPECT_EQ on it fails
// instead of comparing a stray value. Setters may also go through here with the answer ignored.
double Number(const char* name, std::vector<RValue> args = {})
{
    const RValue result = CallDisplayBuiltin(name, std::move(args));
    return result.kind == ValueKind_Number ? result.real : NAN;
}

RValue R(double number) { return RValue_Real(number); }

class DisplayBuiltins : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The display record is global, so it starts from its defaults; the tests that expect a
        // countdown of 0 depend on this.
        GR_Display = GraphicsDisplay{};
        GR_Display.display = {1024, 768};
        window_ = SdlGlWindow_Create("display builtins test", 64, 48, {});
        ASSERT_NE(window_, nullptr);
        GR_Display.windowHandle = window_;
        GR_Display.window = {64, 48};
        SleepTimingSelected = false;
    }

    void TearDown() override
    {
        // The record holds the window handle, so it is cleared before the window is destroyed and
        // never points at a dead window.
        GR_Display = GraphicsDisplay{};
        GR_WindowLimits = {-1, -1, -1, -1};
        SleepTimingSelected = false;
        // The margin, the limits and the vsync switch live outside GR_Display, so resetting that
        // record does not cover them and each is put back by hand.
        SleepMargin.store(10);
        GR_VsyncOn = true;
        SdlGlWindow_Destroy(window_);
    }

    SdlGlWindow* window_ = nullptr;
};

TEST_F(DisplayBuiltins, EveryBuiltinIsRegisteredInTableOrderWithItsArgumentCount)
{
    // The answer is not used. The call makes sure the builtins are registered before the index
    // lookup, also when this test runs alone.
    CallDisplayBuiltin("display_get_width");
    const int32_t first = Builtin_FindIndex("display_get_width");
    // Every entry is found as an offset from this index, so a missing first name must stop the
    // test.
    ASSERT_GE(first, 0);
    for (size_t i = 0; i < std::size(kRows); ++i) {
        const char* name = nullptr;
        BuiltinFn function = nullptr;
        // A null name and a count of -1 match no row, so an entry that is left unfilled fails both
        // checks.
        int32_t count = -1;
        Function_GetEntry(first + int32_t(i), &name, &function, &count);
        EXPECT_STREQ(name, kRows[i].name);
        EXPECT_EQ(count, kRows[i].count) << kRows[i].name;
    }
}

TEST_F(DisplayBuiltins, TheTimingMethodTakesOnlyZeroOrOneAndTheSleepMarginIsClamped)
{
    // SetUp cleared SleepTimingSelected, which reads back as method 1; method 0 is the one that
    // sets the flag. The values 2 and -1 are each tried while the other method is active, and
    // neither changes it.
    EXPECT_EQ(Number("display_get_timing_method"), 1);
    Number("display_set_timing_method", {R(2)});
    EXPECT_EQ(Number("display_get_timing_method"), 1);
    Number("display_set_timing_method", {R(0)});
    EXPECT_TRUE(SleepTimingSelected);
    EXPECT_EQ(Number("display_get_timing_method"), 0);
    Number("display_set_timing_method", {R(-1)});
    EXPECT_EQ(Number("display_get_timing_method"), 0);
    Number("display_set_timing_method", {R(1)});
    EXPECT_EQ(Number("display_get_timing_method"), 1);
    // The kept range is 0 to 3000: 25 passes unchanged, -5 rises to 0 and 5000 falls to 3000.
    const std::pair<double, double> margins[] = {{25, 25}, {-5, 0}, {5000, 3000}};
    for (const auto& [asked, kept] : margins) {
        Number("display_set_sleep_margin", {R(asked)});
        EXPECT_EQ(Number("display_get_sleep_margin"), kept) << asked;
    }
}

TEST_F(DisplayBuiltins, DisplayResetKeepsALevelSharingASupportedBitAndResetsNextFrame)
{
    // The mask is 6. A request for 4 shares a bit with it and becomes the level, while 8 shares
    // none and leaves the level at 0.
    GR_Display.antiAliasingSupported = 2 | 4;
    CallDisplayBuiltin("display_reset", {R(6), R(1)});
    EXPECT_EQ(GR_Display.countdown, 1);
    EXPECT_TRUE(GR_VsyncOn);
    EXPECT_EQ(GR_Display.antiAliasingLevel, 0u) << "6 is kept, but the device applies only a sample count";
    // The second argument is the vsync switch: 1 left GR_VsyncOn set above, and 0 clears it here.
    CallDisplayBuiltin("display_reset", {R(4), R(0)});
    EXPECT_EQ(GR_Display.antiAliasingLevel, 4u);
    EXPECT_FALSE(GR_VsyncOn);
    CallDisplayBuiltin("display_reset", {R(8), R(0)});
    EXPECT_EQ(GR_Display.antiAliasingLevel, 0u);
}

TEST_F(DisplayBuiltins, TheHeadlessDisplayAnswersItsSizeRateAndPointer)
{
    EXPECT_EQ(Number("display_get_width"), GR_GetDisplayWidth());
    EXPECT_EQ(Number("display_get_height"), GR_GetDisplayHeight());
    EXPECT_EQ(Number("display_get_frequency"), 60) << "SDL's 0 never replaces the assumed rate";
    EXPECT_EQ(Number("display_get_orientation"), 0);
    EXPECT_EQ(Number("display_mouse_get_x"), 0);
    EXPECT_EQ(Number("display_mouse_get_y"), 0);
    EXPECT_EQ(Number("display_set_ui_visibility", {R(1)}), 0);
    EXPECT_EQ(Number("window_get_showborder"), 0);
    // The setter answers undefined, not a number, so it is called directly and its kind is
    // checked. The border still reads 0 afterwards, since this driver has none to show.
    EXPECT_EQ(CallDisplayBuiltin("window_set_showborder", {R(1)}).kind, ValueKind_Undefined);
    EXPECT_EQ(Number("window_get_showborder"), 0);
    EXPECT_EQ(Number("window_get_visible"), 1);
}

TEST_F(DisplayBuiltins, SizeRequestsStartADisplayChangeOnlyForANewSize)
{
    // A width of 0 is ignored even though the height is valid, so the countdown stays at the 0
    // that SetUp gave it.
    CallDisplayBuiltin("window_set_size", {R(0), R(100)});
    EXPECT_EQ(GR_Display.countdown, 0);
    // The size is taken from the builtins and not written as 64 by 48, so the request matches
    // whatever the window reports.
    CallDisplayBuiltin("window_set_size", {R(Number("window_get_width")), R(Number("window_get_height"))});
    EXPECT_EQ(GR_Display.countdown, 0) << "the current size changes nothing";
    CallDisplayBuiltin("window_set_size", {R(100), R(80)});
    EXPECT_EQ(GR_Display.countdown, GR_DisplayChangeFrames);
}

TEST_F(DisplayBuiltins, WindowSettingsReadBack)
{
    // A default-built value goes in first, to show that a real string set after it still takes
    // effect.
    CallDisplayBuiltin("window_set_caption", {RValue{}});
    RValue caption{};
    RValueSetString(&caption, "Level 1");
    CallDisplayBuiltin("window_set_caption", {caption});
    RValue read = CallDisplayBuiltin("window_get_caption");
    ASSERT_EQ(read.kind, ValueKind_String);
    EXPECT_STREQ(RValueStringText(&read), "Level 1");
    // Both values hold strings, so each is freed by hand, and only after the text has been
    // compared.
    RValueFree(&read);
    RValueFree(&caption);
    CallDisplayBuiltin("window_set_cursor", {R(-3)});
    EXPECT_EQ(Number("window_get_cursor"), -3);
    CallDisplayBuiltin("window_set_colour", {R(0x123456)});
    // The colour is set through one spelling and read through the other, which shows that both
    // work on the same value.
    EXPECT_EQ(Number("window_get_color"), 0x123456);
    CallDisplayBuiltin("window_set_min_width", {R(10)});
    CallDisplayBuiltin("window_set_max_height", {R(300)});
    // The limits are read from the global record itself, which TearDown sets back to -1 in each
    // field.
    EXPECT_EQ(GR_WindowLimits.minWidth, 10);
    EXPECT_EQ(GR_WindowLimits.maxHeight, 300);
    CallDisplayBuiltin("window_set_position", {R(30), R(40)});
    EXPECT_EQ(Number("window_get_x"), 30);
    EXPECT_EQ(Number("window_get_y"), 40);
    // Fullscreen comes after the first move has been checked, so the later request for (50, 60)
    // can be seen to leave x at 30.
    CallDisplayBuiltin("window_set_fullscreen", {R(1)});
    EXPECT_EQ(Number("window_get_fullscreen"), 1);
    CallDisplayBuiltin("window_set_position", {R(50), R(60)});
    EXPECT_EQ(Number("window_get_x"), 30) << "a fullscreen window does not move";
}

TEST_F(DisplayBuiltins, VisibleRectsGiveEachOutputsPartThenTheOutput)
{
    const RValue on = CallDisplayBuiltin("window_get_visible_rects", {R(0), R(0), R(100), R(100)});
    // The loop indexes eight elements directly, so a shorter array has to stop the test first.
    ASSERT_EQ(ArrayValueLength(&on), 8);
    // The one output gives eight numbers: the rectangle from (0, 0) to (100, 100) lies wholly
    // inside it and comes back uncut, followed by the output's own 0, 0, 1024, 768.
    const double expected[8] = {0, 0, 100, 100, 0, 0, 1024, 768};
    for (int32_t i = 0; i < 8; ++i) EXPECT_EQ(on.array->elements[i].real, expected[i]) << i;
    // This rectangle starts at x 2000, beyond the display's right edge at 1024. The output still
    // gets its eight entries, but the four for the visible part are 0.
    const RValue off = CallDisplayBuiltin("window_get_visible_rects", {R(2000), R(0), R(2100), R(100)});
    ASSERT_EQ(ArrayValueLength(&off), 8);
    for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(off.array->elements[i].real, 0) << i;
}

}  // namespace
