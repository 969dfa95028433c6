// The frame bar and the frames-per-second line drawn for real on OpenGL over a 64 x 64 window,
// with the frame timed by the test clock.
#include "gfx/device/debug_overlay.h"

#include "core/memory/memory_manager.h"
#include "gfx/batch/render_target_clear.h"
#include "gfx/batch/vertex_builder.h"
#include "gfx/device/graphics_device.h"
#include "gfx/device/graphics_frame.h"

#include "gfx/support/gl_graphics_support.h"
#include "gfx/support/graphics_test_support.h"

#include <gtest/gtest.h>

namespace {

// Draws the debug overlay into a real GL window and checks the pixels read back, or in one test
// the memory statistics. The fixture points the display state at the window, installs the test
// clock and turns the overlay on. A test then puts its work between DebugOverlay_BeginFrame and
// DebugOverlay_EndFrame and moves TestClock::now by hand, so bar lengths follow from exact
// microseconds.
constexpr uint32_t kRed = 0xFF0000FFu;  // 0xAABBGGRR
constexpr uint32_t kTotal = 0xFF000080u;
constexpr uint32_t kWhite = 0xFFFFFFFFu;

class GlDebugOverlay : public GlGraphicsTest<64, true> {
protected:
    void SetUp() override
    {
        // The base set-up runs first, because the display state below borrows its window_.
        GlGraphicsTest::SetUp();
        GR_Display.windowHandle = window_;
        GR_Display.savedWindowed = {int32_t(kSize), int32_t(kSize)};
        TestClock::now = 1000000;
        GR_Frame_SetClock({TestClock::Now, TestClock::Sleep});
        DebugOverlay_Init();
        DebugOverlay_Flags = DebugOverlayFlag_Shown;
    }

    void TearDown() override
    {
        DebugOverlay_Flags = 0;
        DebugOverlay_Shutdown();
        // GR_Display still holds window_, so it is reset before the base class tears down.
        GR_Display = GraphicsDisplay{};
        VertexBuilder_EndFrame();
        GlGraphicsTest::TearDown();
    }
};

TEST_F(GlDebugOverlay, TheBarShowsEachMarkerAgainstAFifteenthOfASecondWithQuarterTicks)
{
    GR_Clear(0xFF404040u, 1.0f, 0, ClearFlag_Colour);
    DebugOverlay_BeginFrame();
    DebugOverlay_PushMarker("Update", kRed);
    TestClock::now += 16666;
    DebugOverlay_PopMarker();
    TestClock::now += 50000;
    DebugOverlay_EndFrame();
    const std::vector<uint32_t> pixels = Pixels();
    // Below the fps line's glyphs, between the ticks.
    const uint32_t row = 18;
    // The 64 pixels stand for 66666 microseconds, so Update's 16666 fill 16 pixels: x 4 and 12 lie
    // inside it, x 20 lies past it.
    EXPECT_EQ(At(pixels, 4, row), kRed);
    EXPECT_EQ(At(pixels, 12, row), kRed);
    EXPECT_EQ(At(pixels, 20, row), kTotal) << "a nested marker draws over its parent only where it lasts";
    EXPECT_EQ(At(pixels, 60, row), kTotal);
    EXPECT_EQ(At(pixels, 20, 22), 0xFF404040u) << "the bar ends at y 20";
    for (uint32_t x : {16u, 32u, 48u}) {
        EXPECT_EQ(At(pixels, x, row), kWhite) << x;
        EXPECT_EQ(At(pixels, x, 21), 0xFF404040u) << x;
    }
    // The glyphs are smoothed: bright ink, dark outline, over the grey clear colour.
    int bright = 0, dark = 0;
    for (uint32_t y = 0; y < 10; ++y) {
        for (uint32_t x = 0; x < 32; ++x) {
            // Green tells ink from outline: the clear colour's 0x40 lies between the two limits
            // and counts as neither.
            const uint32_t green = (At(pixels, x, y) >> 8) & 0xFF;
            bright += green > 0xC0 ? 1 : 0;
            dark += green < 0x10 ? 1 : 0;
        }
    }
    EXPECT_GT(bright, 10) << "the fps line's ink";
    EXPECT_GT(dark, 10) << "and its outline";
}

TEST_F(GlDebugOverlay, AFrameWithTheOverlayOnAllocatesNothing)
{
    // The first frames make the device's state objects and fill the vertex ring.
    for (int i = 0; i < 6; ++i) {
        DebugOverlay_BeginFrame();
        DebugOverlay_EndFrame();
        VertexBuilder_EndFrame();
    }
    // Taken after the warm-up frames; the measured span includes VertexBuilder_EndFrame, so the
    // work at a frame's end counts too.
    const MemoryStats before = MemoryManager_GetStats();
    DebugOverlay_BeginFrame();
    for (int i = 0; i < 100; ++i) {
        DebugOverlay_PushMarker("Update", kRed);
        TestClock::now += 10;
        DebugOverlay_PopMarker();
    }
    DebugOverlay_EndFrame();
    VertexBuilder_EndFrame();
    const MemoryStats after = MemoryManager_GetStats();
    EXPECT_EQ(after.largeBlocks, before.largeBlocks);
    EXPECT_EQ(after.largeBytes, before.largeBytes);
}

TEST_F(GlDebugOverlay, WithoutTheBarsFlagNothingIsDrawn)
{
    DebugOverlay_Flags = 0;
    GR_Clear(0xFF404040u, 1.0f, 0, ClearFlag_Colour);
    DebugOverlay_BeginFrame();
    TestClock::now += 16666;
    DebugOverlay_EndFrame();
    // ASSERT stops at the first wrong pixel instead of reporting up to 4096 of them.
    for (uint32_t pixel : Pixels()) ASSERT_EQ(pixel, 0xFF404040u);
}

}  // namespace
