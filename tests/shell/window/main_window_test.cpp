// The main window's life: creation and fitting, close in its three forms, sizes, Alt+Enter, the
// pump's thread rule, the precise sleep's pumping and the graphics device on the same window.
#include "shell/window/window_test_support.h"

#include "platform/gpu/gpu_device.h"
#include "platform/system/clock.h"

#include <string>
#include <thread>

namespace {

using MainWindowTest = WindowTest;

// The search resumes one character after each match, so overlapping matches count too: "aa" is
// found twice in "aaa".
int Count(const std::string& text, const std::string& part)
{
    int count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

TEST(FitWindowToScreen, ShrinksToTheScreenKeepingTheRatioWhenAsked)
{
    struct Case {
        WindowSize size;
        ScreenSize screen;
        bool keepAspect;
        WindowSize expected;
    };
    // With the ratio kept, the tighter side decides: 2000x1500 on a height of 1080 gives 1080 *
    // 2000 / 1500 = 1440, and 800x2000 gives 432. Fractions are cut, so 5000x10 becomes 1920 * 10
    // / 5000 = 3.84, thus 3, but no side goes below 1. A screen of 0x0 leaves the size as it was.
    const Case cases[] = {
        {{2000, 1500}, {1920, 1080}, true, {1440, 1080}},
        {{2000, 1500}, {1920, 1080}, false, {1920, 1080}},
        {{800, 2000}, {1920, 1080}, true, {432, 1080}},
        {{800, 600}, {1920, 1080}, true, {800, 600}},
        {{5000, 10}, {1920, 1080}, true, {1920, 3}},
        {{100000, 1}, {1920, 1080}, true, {1920, 1}},
        {{800, 600}, {0, 0}, true, {800, 600}},
        {{0, -5}, {1920, 1080}, true, {1, 1}},
    };
    for (const Case& c : cases) {
        const WindowSize fitted = FitWindowToScreen(c.size, c.screen, c.keepAspect);
        EXPECT_EQ(fitted.width, c.expected.width) << c.size.width << "x" << c.size.height;
        EXPECT_EQ(fitted.height, c.expected.height) << c.size.width << "x" << c.size.height;
    }
}

// The limits and 12.5 have exact float values, so plain equality is enough here.
TEST(ClampCoordinate, HoldsValuesWithinSixteenThousand)
{
    EXPECT_EQ(ClampCoordinate(20000.0f), 16000.0f);
    EXPECT_EQ(ClampCoordinate(-1e30f), -16000.0f);
    EXPECT_EQ(ClampCoordinate(12.5f), 12.5f);
}

TEST_F(MainWindowTest, CloseEndsTheGameOnceWhateverAsksForIt)
{
    struct Case {
        const char* name;
        void (*ask)();
    };
    // The lambdas capture nothing, which lets them be stored as plain function pointers; this
    // works because the fixture's helpers are static.
    const Case cases[] = {
        {"the window's close button", [] { WindowEvent(SDL_WINDOWEVENT_CLOSE); }},
        {"a signal", [] { Quit(); }},
        {"Alt+F4",
         [] {
             // Alt goes down first and is still held when F4 arrives; neither key is released.
             Key(SDL_SCANCODE_LALT, true);
             Key(SDL_SCANCODE_F4, true);
         }},
    };
    for (const Case& c : cases) {
        StartInput(false, false, "");
        // The case before left both flags as a close leaves them. Without this reset the checks
        // below would pass even if nothing had closed the game.
        Startup.running = true;
        Startup.quitSeen = false;
        c.ask();
        // The request above only queues events; the line is printed while they are pumped, so
        // capturing can begin this late.
        testing::internal::CaptureStdout();
        PumpMessages();
        const std::string out = testing::internal::GetCapturedStdout();
        // An exact count fails both when the line is missing and when one close is handled twice.
        EXPECT_EQ(Count(out, "###game_end###254\n"), 1) << c.name << ": " << out;
        EXPECT_FALSE(Startup.running) << c.name;
        EXPECT_TRUE(Startup.quitSeen) << c.name;
        IO_Update();
        EXPECT_FALSE(IO_KeyDown(115)) << c.name << ": F4 is not recorded";
    }
}

TEST_F(MainWindowTest, AltEnterSwitchesFullscreenWhenAllowedAndStillRecordsEnter)
{
    // Right Alt is never released, so each Return below is an Alt+Enter.
    Key(SDL_SCANCODE_RALT, true);
    Stroke(SDL_SCANCODE_RETURN);
    Frame();
    EXPECT_TRUE(GR_Display.fullscreenRequested);
    EXPECT_TRUE(IO_KeyPressed(13));
    EXPECT_NE(IO_GetLastChar(), 13u) << "Alt+Enter types nothing";
    Options.allowFullscreenSwitching = false;
    Stroke(SDL_SCANCODE_RETURN);
    Frame();
    // Still true from the first switch: the stroke made while switching is off must not toggle it.
    // The third stroke then turns it back to false.
    EXPECT_TRUE(GR_Display.fullscreenRequested);
    Options.allowFullscreenSwitching = true;
    Stroke(SDL_SCANCODE_RETURN);
    Frame();
    EXPECT_FALSE(GR_Display.fullscreenRequested);
}

TEST_F(MainWindowTest, OnlyThePlayersResizesAfterTheFirstSizeReachTheGraphicsDevice)
{
    EXPECT_FALSE(MainWindow.sizeChanged) << "the size of a new window is ignored";
    // SDL sends SIZE_CHANGED for any change of size, but RESIZED only when the change came from
    // outside the program, which is how the two are told apart.
    WindowEvent(SDL_WINDOWEVENT_SIZE_CHANGED, 400, 300);
    PumpMessages();
    EXPECT_FALSE(MainWindow.sizeChanged) << "the program's own resize";
    WindowEvent(SDL_WINDOWEVENT_RESIZED, 700, 500);
    PumpMessages();
    EXPECT_TRUE(MainWindow.sizeChanged);
    EXPECT_EQ(MainWindow.newClientWidth, 700);
    EXPECT_EQ(MainWindow.newClientHeight, 500);
    // An accepted resize starts this countdown, and while it is above zero further resizes are
    // dropped, as the 800x600 one below is.
    EXPECT_EQ(GR_Display.countdown, GR_DisplayChangeFrames);
    WindowEvent(SDL_WINDOWEVENT_RESIZED, 800, 600);
    PumpMessages();
    EXPECT_EQ(MainWindow.newClientWidth, 700) << "ignored while a display reset is pending";
    // No frames run here to count it down, so the test ends the pending reset by hand.
    GR_Display.countdown = 0;
    WindowEvent(SDL_WINDOWEVENT_RESIZED, 0, 600);
    PumpMessages();
    // One side of zero makes both values -1, although the height sent was 600.
    EXPECT_EQ(MainWindow.newClientWidth, -1);
    EXPECT_EQ(MainWindow.newClientHeight, -1);
}

TEST_F(MainWindowTest, ThePumpRunsOnlyOnTheMainThread)
{
    Key(SDL_SCANCODE_A, true);
    // Joining first makes sure the other thread's pump has returned before the check. The key must
    // also stay queued, since the main thread's pump below still has to find it.
    std::thread([] { PumpMessages(); }).join();
    EXPECT_FALSE(PendingWindowInput.keyDown[65]);
    PumpMessages();
    EXPECT_TRUE(PendingWindowInput.keyDown[65]);
}

TEST_F(MainWindowTest, APreciseSleepPumpsTheWindowsMessages)
{
    Key(SDL_SCANCODE_A, true);
    // The test makes no pump call of its own, so the key can only be recorded by the sleep.
    SleepMicroseconds(1000, true);
    EXPECT_TRUE(PendingWindowInput.keyDown[65]);
}

TEST_F(MainWindowTest, TheWindowIsCaptionedWithTheGamesDisplayName)
{
    SDL_Window* window = SdlGlWindow_SdlWindow(PlatformWindow_GlWindow(MainWindow.handle));
    EXPECT_STREQ(SDL_GetWindowTitle(window), LoadedGameHeader.displayName);
    EXPECT_EQ(MainWindow.caption, LoadedGameHeader.displayName);
}

TEST_F(MainWindowTest, TheHeadersWindowFlagsChooseTheFrame)
{
    struct Case {
        uint32_t flags;
        bool resizable, borderless;
    };
    // Borderless wins over resizable when both are set, and the fullscreen flag alone also gives a
    // borderless window of fixed size.
    const Case cases[] = {{0, false, false},
                          {WindowFlag_Resizable, true, false},
                          {WindowFlag_Borderless | WindowFlag_Resizable, false, true},
                          {WindowFlag_Fullscreen, false, true}};
    for (const Case& c : cases) {
        // The window of SetUp or of the previous case has to go first, and the pump takes the quit
        // its end posts. The flags are set before the new window is made because they shape it at
        // creation.
        DestroyMainWindow();
        PumpMessages();
        LoadedGameHeader.windowFlags = c.flags;
        CreateMainWindow(kWidth, kHeight);
        ASSERT_NE(MainWindow.handle, nullptr);
        const uint32_t flags = SDL_GetWindowFlags(SdlGlWindow_SdlWindow(PlatformWindow_GlWindow(MainWindow.handle)));
        EXPECT_EQ((flags & SDL_WINDOW_RESIZABLE) != 0, c.resizable) << c.flags;
        EXPECT_EQ((flags & SDL_WINDOW_BORDERLESS) != 0, c.borderless) << c.flags;
        // Unlike SetUp, this loop never shows the window it makes.
        EXPECT_EQ((flags & SDL_WINDOW_HIDDEN) != 0, true) << "hidden until the first present";
    }
    EXPECT_EQ(WindowDisplay.fullscreenWidth, kWidth);
}

TEST_F(MainWindowTest, TheGraphicsDeviceDrawsIntoTheSameWindow)
{
    GpuDevice* device = nullptr;
    GpuContext* context = nullptr;
    SdlGlWindow* window = PlatformWindow_GlWindow(MainWindow.handle);
    GpuResult result = GpuCreateDevice_OpenGL(window, GpuDriverType_Hardware, &device, &context, nullptr);
    // The second driver type is tried only when the hardware one fails, so the test can also run
    // on a machine without a usable GPU driver; the assertion judges the last attempt.
    if (!GpuSucceeded(result)) result = GpuCreateDevice_OpenGL(window, GpuDriverType_Warp, &device, &context, nullptr);
    ASSERT_EQ(result, GpuResult_Ok);
    context->Release();
    device->Release();
}

TEST_F(MainWindowTest, DestroyingTheWindowPostsTheQuit)
{
    GR_Display.windowHandle = PlatformWindow_GlWindow(MainWindow.handle);  // as the device's start takes it
    // The key has to be queued while the window lives, because its event carries the id of the
    // current window.
    Key(SDL_SCANCODE_A, true);
    // TearDown calls this again, so in this test it also runs with the window already destroyed.
    DestroyMainWindow();
    PumpMessages();
    EXPECT_FALSE(Startup.running);
    EXPECT_TRUE(Startup.quitSeen);
    EXPECT_FALSE(PendingWindowInput.keyDown[65]) << "messages of the destroyed window are dropped";
    EXPECT_EQ(GR_Display.windowHandle, nullptr) << "the graphics device no longer reaches the window";
}

}  // namespace
