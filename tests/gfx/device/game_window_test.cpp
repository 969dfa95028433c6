// The game window on a headless SDL window: size requests and the display-change countdown,
// placing and centring, the cursor table, caption and colour, the outputs and keeping the window
// on one. The offscreen driver keeps any position it is given and has one 1024 x 768 display.
#include "core/runtime/main_window_state.h"
#include "error_capture.h"
#include "gfx/device/game_window.h"
#include "gfx/device/graphics_device.h"
#include "gfx/device/window_display.h"
#include "platform/window/sdl_gl_window.h"
#include "platform/window/window.h"

#include <gmock/gmock.h>

#include <string>
#include <utility>

namespace {

using ::testing::HasSubstr;

// The window is a real SDL window, but no graphics device is started: GR_Display is filled in by
// hand with just what the window functions read. Since GR_Display and GR_WindowLimits are globals
// shared by the tests, SetUp starts from a default state and TearDown puts the defaults back.
class GameWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        GR_Display = GraphicsDisplay{};
        // This matches the one display of the offscreen driver, so centring and the outputs work
        // from the same numbers.
        GR_Display.display = {1024, 768};
        GR_Display.renderTarget = {64, 48};
        window_ = SdlGlWindow_Create("game window test", 64, 48, {});
        ASSERT_NE(window_, nullptr);
        // The handle is stored after the null check, so a failed creation ends the test before any
        // window function runs.
        GR_Display.windowHandle = window_;
    }

    void TearDown() override
    {
        // GR_Display is cleared before the window is destroyed, so the global handle never points
        // at a window that is gone.
        GR_Display = GraphicsDisplay{};
        GR_WindowLimits = {-1, -1, -1, -1};
        SdlGlWindow_Destroy(window_);
    }

    std::pair<int, int> Position() const
    {
        int x = 0, y = 0;
        // The position comes from the window itself and not from the getters under test, so a
        // getter cannot confirm its own mistake.
        SdlGlWindow_Position(window_, &x, &y);
        return {x, y};
    }

    SdlGlWindow* window_ = nullptr;
};

TEST_F(GameWindow, SizeRequestsWaitForTheCountdown)
{
    // A size with a zero side is dropped, and the current size is recorded without starting
    // anything. A new size sets the countdown to 10, even from 5, but a countdown at 1 is left
    // alone, so a change due in the next frame is not put off. In fullscreen the size is recorded
    // and no countdown starts.
    const struct {
        const char* title;
        int32_t countdown;
        bool fullscreen;
        int32_t width, height;
        GraphicsSize pending;
        int32_t countdownAfter;
        bool unchanged;
    } cases[] = {
        {"zero width", 0, false, 0, 100, kNoGraphicsSize, 0, false},
        {"the current size", 0, false, 64, 48, {64, 48}, 0, false},
        {"a new size", 0, false, 100, 80, {100, 80}, 10, true},
        {"countdown at 1", 1, false, 100, 80, {100, 80}, 1, true},
        {"countdown running", 5, false, 100, 80, {100, 80}, 10, true},
        {"fullscreen", 0, true, 100, 80, {100, 80}, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        // Each row starts from the same state, because the calls of the row before have written to
        // these fields.
        GR_Display.pending = kNoGraphicsSize;
        GR_Display.countdown = c.countdown;
        GR_Display.fullscreenRequested = c.fullscreen;
        GR_Display.sizeUnchanged = false;
        GR_Window_SetSize(c.width, c.height);
        EXPECT_EQ(GR_Display.pending, c.pending);
        EXPECT_EQ(GR_Display.countdown, c.countdownAfter);
        EXPECT_EQ(GR_Display.sizeUnchanged, c.unchanged);
        EXPECT_EQ(GR_Window_GetWidth(), 64);  // nothing changes before the countdown runs out
    }
}

TEST_F(GameWindow, PositionAndCentringPlaceTheClientArea)
{
    GR_Window_SetPosition(100, 50);
    EXPECT_EQ(Position(), std::make_pair(100, 50));
    EXPECT_EQ(GR_Window_GetX(), 100);
    EXPECT_EQ(GR_Window_GetY(), 50);
    GR_Window_Center();  // no borders under the offscreen driver
    // The 64x48 client area lands at 480,360 on the 1024x768 display.
    EXPECT_EQ(Position(), std::make_pair((1024 - 64) / 2, (768 - 48) / 2));
    GR_Display.fullscreenRequested = true;
    GR_Window_SetPosition(7, 7);
    GR_Window_Center();
    EXPECT_EQ(Position(), std::make_pair((1024 - 64) / 2, (768 - 48) / 2));
}

TEST_F(GameWindow, CursorConstantsMapToTableEntries)
{
    // Pairs are {constant, table entry}. Some entries serve two constants, for example -12 and -21
    // both give 10. An entry of -1 means the constant has no cursor in the table, which holds for
    // unused negative values as well as for positive ones.
    const std::pair<int32_t, int32_t> cases[] = {
        {0, 0}, {-2, 0}, {-1, 1}, {-5, 1}, {-3, 2}, {-4, 3}, {-6, 4}, {-7, 5}, {-8, 6}, {-9, 7}, {-10, 8},
        {-11, 9}, {-12, 10}, {-21, 10}, {-13, 11}, {-18, 11}, {-19, 12}, {-22, 14}, {-20, -1}, {-23, -1}, {1, -1},
    };
    for (const auto& [constant, entry] : cases) EXPECT_EQ(GR_Window_CursorEntry(constant), entry) << constant;

    // The constant -5 maps to entry 1, the entry for no pointer at all.
    GR_Window_SetCursor(-5);
    EXPECT_EQ(MainWindow.clientCursor, SystemCursor::None);
    GR_Window_SetCursor(-20);  // stored, the pointer left as it was
    EXPECT_EQ(GR_Window_GetCursor(), -20);
    EXPECT_EQ(MainWindow.clientCursor, SystemCursor::None);
    // With the option off the call must still record the shape; otherwise switching it back on
    // would bring up an outdated one.
    MainWindow.showCursor = false;  // the shape is kept for when the option is back on
    GR_Window_SetCursor(-3);
    EXPECT_EQ(MainWindow.clientCursor, SystemCursor::Cross);
    // MainWindow is a global that the fixture's TearDown does not reset. It goes back to its
    // defaults first, so that the cursor set next is applied under the default options.
    MainWindow = MainWindowState{};
    GR_Window_SetCursor(0);
}

TEST_F(GameWindow, CaptionAndColourReadBackAsStored)
{
    // The escaped bytes form one two-byte UTF-8 character, so the caption has to be kept byte for
    // byte. The empty caption has to read back as an empty string, not as the one before it.
    for (const char* caption : {"zorove \xC3\xBC", ""}) {
        GR_Window_SetCaption(caption, false);
        EXPECT_STREQ(GR_Window_GetCaption(), caption);
    }
    GR_Window_SetColour(0x00123456);
    EXPECT_EQ(GR_Window_GetColour(), 0x123456u);
    GR_Window_SetColour(0xFFFFFF);
}

TEST_F(GameWindow, SizeLimitsAreStoredAndLeaveAFixedWindowAlone)
{
    GR_Window_SetMinWidth(300);
    GR_Window_SetMinHeight(300);
    GR_Window_SetMaxWidth(100);  // below the minimum: stored as given
    EXPECT_EQ(GR_WindowLimits.minWidth, 300);
    // The limits are not checked against each other: a maximum of 100 stands beside a minimum of
    // 300.
    EXPECT_EQ(GR_WindowLimits.maxWidth, 100);
    // -1 marks a limit that was not set.
    EXPECT_EQ(GR_WindowLimits.maxHeight, -1);
    // The 64x48 window is smaller than both minimums and still does not grow.
    EXPECT_EQ(GR_Window_GetWidth(), 64);
    EXPECT_EQ(GR_Window_GetHeight(), 48);
}

TEST_F(GameWindow, OutputsShowThePartOfTheRectangleOnThem)
{
    DisplayOutputRect* outputs = nullptr;
    // The arguments are left, top, right, bottom, and the return value is the number of outputs.
    // The array is allocated for the caller, who has to free it.
    ASSERT_EQ(GR_EnumOutputs(-10, 20, 100, 900, &outputs), 1);
    EXPECT_EQ(outputs[0].left, 0);
    EXPECT_EQ(outputs[0].right, 1024);
    EXPECT_EQ(outputs[0].bottom, 768);
    // The rectangle is cut to the output: left -10 becomes 0 and bottom 900 becomes 768, while top
    // 20 and right 100 already lie inside.
    EXPECT_EQ(outputs[0].visibleLeft, 0);
    EXPECT_EQ(outputs[0].visibleTop, 20);
    EXPECT_EQ(outputs[0].visibleRight, 100);
    EXPECT_EQ(outputs[0].visibleBottom, 768);
    // This has to come before the next call, which overwrites the pointer with a new array.
    MemoryManager_Free(outputs);
    // An output that the rectangle misses entirely is still listed, with nothing of it visible.
    ASSERT_EQ(GR_EnumOutputs(2000, 0, 2100, 100, &outputs), 1);
    EXPECT_EQ(outputs[0].visibleRight, 0);
    MemoryManager_Free(outputs);
}

TEST(FindOutput, OverlapFirstThenTheNearestTiesKeepingTheEarlier)
{
    auto Output = [](double l, double t, double r, double b) { return DisplayOutputRect{0, 0, 0, 0, l, t, r, b}; };
    const DisplayOutputRect two[] = {Output(0, 0, 100, 100), Output(100, 0, 200, 100)};
    const DisplayOutputRect far[] = {Output(0, 0, 100, 100), Output(500, 0, 600, 100)};
    // The first row spans 80 to 130, with 20 on the first output and 30 on the second, so the
    // second wins. At 75 to 125 it is 25 each and the earlier one stays. In the far list, 420 to
    // 440 is 320 away from the first and 60 from the second; 290 to 310 is 190 away from both,
    // which again keeps the first.
    const struct {
        const char* title;
        double x, y, w, h;
        const DisplayOutputRect* list;
        int32_t count;
        int32_t overlapOnly, nearest;
    } cases[] = {
        {"mostly on the second", 80, 10, 50, 10, two, 2, 1, 1},
        {"even split keeps the first", 75, 10, 50, 10, two, 2, 0, 0},
        {"touching an edge counts as on it", 200, 10, 20, 10, two, 2, 1, 1},
        {"off both: nearest", 150, 10, 20, 10, far, 2, -1, 0},
        {"off both: nearest second", 420, 10, 20, 10, far, 2, -1, 1},
        {"equally far keeps the first", 290, 10, 20, 10, far, 2, -1, 0},
        {"empty list", 0, 0, 10, 10, two, 0, -1, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        // The last argument decides what happens without any overlap: false answers -1, true picks
        // the nearest output. An empty list gives -1 either way.
        EXPECT_EQ(GR_FindOutput(c.x, c.y, c.w, c.h, c.count, c.list, false), c.overlapOnly);
        EXPECT_EQ(GR_FindOutput(c.x, c.y, c.w, c.h, c.count, c.list, true), c.nearest);
    }
}

TEST_F(GameWindow, AWindowLeftOfEveryOutputMovesToItsLeftEdge)
{
    SdlGlWindow_Place(window_, -5000, 100, 64, 48);
    GR_Window_KeepOnScreen();
    // The window's x moves to the output's left edge, and its y of 100 is kept.
    EXPECT_EQ(Position(), std::make_pair(0, 100));
    EXPECT_TRUE(GR_Display.sizeUnchanged);
    // At x = -64 the 64-pixel-wide window ends exactly at 0, and touching an edge counts as being
    // on the output.
    SdlGlWindow_Place(window_, -64, 100, 64, 48);  // touching the output: stays
    GR_Window_KeepOnScreen();
    EXPECT_EQ(Position(), std::make_pair(-64, 100));
}

TEST(GameWindowWithout, AWindowTheSizeGettersSayItAndAnswerZero)
{
    GR_Display = GraphicsDisplay{};
    // Starting from -1 shows that the 0 checked below was written by the getter.
    int32_t width = -1;
    testing::internal::CaptureStdout();
    width = GR_Window_GetWidth();
    std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(width, 0);
    EXPECT_EQ(GR_Window_GetHeight(), 0);
    EXPECT_EQ(GR_Window_GetX(), 0);
    EXPECT_THAT(printed, HasSubstr("GetClientRect failed (0)"));
}

// The procedure does nothing with a message. The test looks at the messages in its own PeekMessage
// loop instead.
intptr_t Ignore(PlatformWindow*, const WindowMessage&) { return 0; }

// The move SDL posts for the warp arrives as the window's MouseMove after a pump.
TEST(GameWindowPointer, AMoveInTheWindowComesBackAsAMouseMove)
{
    PlatformWindowDesc desc;
    desc.title = "pointer test";
    desc.width = 64;
    desc.height = 48;
    desc.procedure = Ignore;
    PlatformWindow* window = PlatformWindow_Create(desc);
    ASSERT_NE(window, nullptr);
    GR_Display = GraphicsDisplay{};
    // The window functions work on the SDL window inside the platform window, so that is the
    // handle GR_Display gets.
    GR_Display.windowHandle = PlatformWindow_GlWindow(window);
    GR_WindowFocusByte = 1;
    GR_Window_SetMousePos(10, 12);
    WindowMessage message;
    bool moved = false;
    // The loop runs until the queue is empty and does not stop at the match. A move left over from
    // this step would otherwise be counted in the second loop as a move made without focus.
    while (PlatformWindow_PeekMessage(&message))
        moved |= message.kind == WindowMessageKind::MouseMove && message.x == 10 && message.y == 12;
    EXPECT_TRUE(moved);
    GR_WindowFocusByte = 0;  // without the focus the pointer stays
    GR_Window_SetMousePos(30, 30);
    bool movedAgain = false;
    while (PlatformWindow_PeekMessage(&message)) movedAgain |= message.kind == WindowMessageKind::MouseMove;
    EXPECT_FALSE(movedAgain);
    // The focus byte is a global, so it is set back for whatever runs next. The display state is
    // cleared before the window it points at is destroyed.
    GR_WindowFocusByte = 1;
    GR_Display = GraphicsDisplay{};
    PlatformWindow_Destroy(window);
}

}  // namespace
