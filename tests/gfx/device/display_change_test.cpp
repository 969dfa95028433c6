// Display changes on the recording back end: fullscreen switches there and back, window resizes
// with their 10-frame countdown, the echo of the device's own change, occluded switches and the
// render size.
#include "gfx/support/graphics_test_support.h"

#include "gfx/textures/d3d_texture.h"

#include <gmock/gmock.h>

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::SizeIs;

// The tests here request a change, run frames one at a time and check the outcome from two sides:
// the fields of GR_Display, which say what the device believes, and the recorded device calls,
// which say what reached the swap chain and in which order. A rule that holds on one side alone is
// not enough, so most tests look at both.
class DisplayChange : public DeviceStartUp {
protected:
    void RunFrames(int count)
    {
        for (int i = 0; i < count; ++i) RunFrame();
    }

    GraphicsSize DeviceRenderTargetSize()
    {
        return {int32_t(GR_D3D_DeviceRenderTarget->width), int32_t(GR_D3D_DeviceRenderTarget->height)};
    }

    GraphicsSize BackBufferSize()
    {
        GpuTexture2D* backBuffer = nullptr;
        // GetBuffer hands out a reference that belongs to the caller. The size is copied out
        // before Release, because the pointer must not be used afterwards.
        g_SwapChain->GetBuffer(&backBuffer);
        GraphicsSize size = {int32_t(backBuffer->Desc().width), int32_t(backBuffer->Desc().height)};
        backBuffer->Release();
        return size;
    }
};

TEST_F(DisplayChange, FullscreenAndBackRestoresTheWindowedSize)
{
    Init(800, 600, 0);
    // The request changes nothing on the device yet. It notes the windowed size to come back to
    // and starts the countdown at 10.
    GR_Window_SetFullscreen(true);
    EXPECT_EQ(GR_Display.returnWindowed, (GraphicsSize{800, 600}));
    EXPECT_EQ(GR_Display.countdown, 10);
    RunFrames(9);
    // Nine of the ten frames have run, so the countdown went from 10 to 1 and the swap chain is
    // still untouched. The change belongs to the frame that takes the countdown from 1 to 0.
    EXPECT_THAT(Lines({"ResizeBuffers", "SetFullscreenState"}), IsEmpty());
    EXPECT_EQ(GR_Display.countdown, 1);
    RunFrame();
    EXPECT_EQ(GR_Display.countdown, 0);
    // The order matters to this check: the buffers are resized before the fullscreen switch and
    // once more after it, both times to the new size.
    EXPECT_THAT(Lines({"ResizeBuffers", "SetFullscreenState"}),
                ElementsAre("ResizeBuffers 1920x1080", "SetFullscreenState 1", "ResizeBuffers 1920x1080"));
    EXPECT_TRUE(GR_Display.fullscreenApplied);
    EXPECT_EQ(GR_FullscreenByte, 1);
    EXPECT_EQ(GR_Display.window, (GraphicsSize{1920, 1080}));
    EXPECT_EQ(GR_Display.display, (GraphicsSize{1920, 1080}));
    EXPECT_EQ(DeviceRenderTargetSize(), (GraphicsSize{1920, 1080}));
    EXPECT_EQ(GR_GetRenderSize(), (GraphicsSize{1920, 1080}));

    // With the first half's lines gone, the list below holds the return trip alone.
    GpuRecording_ClearLog(GR_D3D_Device);
    GR_Window_SetFullscreen(false);
    RunFrames(10);
    EXPECT_THAT(Lines({"ResizeBuffers", "SetFullscreenState"}),
                ElementsAre("ResizeBuffers 800x600", "SetFullscreenState 0", "ResizeBuffers 800x600"));
    EXPECT_FALSE(GR_Display.fullscreenApplied);
    EXPECT_EQ(GR_FullscreenByte, 0);
    EXPECT_EQ(GR_Display.window, (GraphicsSize{800, 600}));
    EXPECT_EQ(GR_Display.savedWindowed, (GraphicsSize{800, 600}));
    // Both sizes are used up by the change that applied them. Left in place, they would still be
    // there for the next change to find.
    EXPECT_EQ(GR_Display.returnWindowed, kNoGraphicsSize);
    EXPECT_EQ(GR_Display.pending, kNoGraphicsSize);
    EXPECT_EQ(DeviceRenderTargetSize(), (GraphicsSize{800, 600}));
    EXPECT_EQ(BackBufferSize(), (GraphicsSize{800, 600}));
}

TEST_F(DisplayChange, TheEchoOfTheDevicesOwnChangeStartsNoSecondChange)
{
    Init(800, 600, 0);
    GR_Window_SetFullscreen(true);
    RunFrames(10);
    GR_DisplayChange_ClientResized(1920, 1080, false);  // the window layer reports the new size late
    GR_Window_SetFullscreen(false);
    RunFrames(10);
    // The window is windowed again here, so the rule that ignores size events in fullscreen cannot
    // be what stops this one. The reported 800x600 is the size the window already has, and the
    // countdown stays at 0.
    GR_DisplayChange_ClientResized(800, 600, false);
    EXPECT_EQ(GR_Display.countdown, 0);
    // Twenty frames are two full countdowns, enough for a wrongly queued change to be applied and
    // show up in the counts below.
    RunFrames(20);
    EXPECT_THAT(Lines({"SetFullscreenState"}), ElementsAre("SetFullscreenState 1", "SetFullscreenState 0"));
    EXPECT_THAT(Lines({"ResizeBuffers"}), SizeIs(4));  // two display changes, each resizing twice
}

TEST_F(DisplayChange, AWindowResizeAppliesTenFramesLater)
{
    Init(800, 600, 0);
    // The first size event records its size, sets sizeUnchanged and starts the countdown. The flag
    // stays set until the change is applied, which the end of the test checks.
    GR_DisplayChange_ClientResized(1000, 700, false);
    EXPECT_EQ(GR_Display.pending, (GraphicsSize{1000, 700}));
    EXPECT_TRUE(GR_Display.sizeUnchanged);
    EXPECT_EQ(GR_Display.countdown, 10);
    GR_DisplayChange_ClientResized(1100, 750, false);  // more size events while the countdown runs
    EXPECT_EQ(GR_Display.pending, (GraphicsSize{1000, 700}));
    GR_DisplayChange_ClientResized(1200, 800, true);  // the end of the size-move has the last word
    EXPECT_EQ(GR_Display.pending, (GraphicsSize{1200, 800}));
    // No frame ran between the three events, so the countdown still stands at 10 and ten frames
    // reach the change.
    RunFrames(10);
    // A plain window resize also resizes the buffers twice, though there is no fullscreen switch
    // between the two.
    EXPECT_THAT(Lines({"ResizeBuffers"}), ElementsAre("ResizeBuffers 1200x800", "ResizeBuffers 1200x800"));
    EXPECT_EQ(GR_Display.window, (GraphicsSize{1200, 800}));
    EXPECT_EQ(GR_Display.savedWindowed, (GraphicsSize{1200, 800}));
    EXPECT_EQ(GR_Display.renderTarget, (GraphicsSize{1200, 800}));
    EXPECT_EQ(DeviceRenderTargetSize(), (GraphicsSize{1200, 800}));
    EXPECT_EQ(GR_GetRenderSize(), (GraphicsSize{1200, 800}));
    EXPECT_FALSE(GR_Display.sizeUnchanged);
    EXPECT_EQ(GR_Display.pending, kNoGraphicsSize);
}

TEST_F(DisplayChange, AScriptSizeRequestAppliesThroughTheCountdown)
{
    Init(800, 600, 0);
    testing::internal::CaptureStdout();  // no window to measure: the request is recorded all the same
    GR_Window_SetSize(1000, 700);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(GR_Display.countdown, 10);
    RunFrames(9);
    // After nine frames the request is still waiting and the old size is in force; the tenth frame
    // applies it.
    EXPECT_EQ(GR_Display.window, (GraphicsSize{800, 600}));
    RunFrames(1);
    EXPECT_EQ(GR_Display.window, (GraphicsSize{1000, 700}));
    EXPECT_EQ(GR_Display.renderTarget, (GraphicsSize{1000, 700}));
    EXPECT_EQ(GR_Display.pending, kNoGraphicsSize);
}

TEST_F(DisplayChange, AZeroSizedClientAreaRecordsNoPendingSizeButStillApplies)
{
    Init(800, 600, 0);
    GR_DisplayChange_ClientResized(0, 0, false);
    EXPECT_EQ(GR_Display.pending, kNoGraphicsSize);
    // The countdown runs even though no size was recorded, so the change that follows has to
    // manage without a pending size.
    EXPECT_EQ(GR_Display.countdown, 10);
    RunFrames(10);
    // With nothing pending the change falls back on the size the window has. The buffers are
    // resized to 800x600 twice and never to 0x0.
    EXPECT_THAT(Lines({"ResizeBuffers"}), ElementsAre("ResizeBuffers 800x600", "ResizeBuffers 800x600"));
    EXPECT_EQ(GR_Display.window, (GraphicsSize{800, 600}));
    // After a size-move the area is at least 1x1.
    GR_DisplayChange_ClientResized(0, 5, true);
    // Each side is raised to at least 1 on its own: the width 0 becomes 1 and the height 5 stays.
    // Without the size-move flag, the 0x0 above was recorded as no size at all.
    EXPECT_EQ(GR_Display.pending, (GraphicsSize{1, 5}));
}

TEST_F(DisplayChange, SizeEventsAreIgnoredWhileFullscreenOrWhileTheSwapChainResizes)
{
    Init(800, 600, 0);
    // The two flags are set by hand, one after the other. The first is cleared before the second
    // is set, so that each is shown to block the event by itself.
    GR_Display.swapChainResizing = true;
    GR_DisplayChange_ClientResized(900, 700, false);
    EXPECT_EQ(GR_Display.countdown, 0);
    GR_Display.swapChainResizing = false;
    GR_Display.fullscreenApplied = true;
    GR_DisplayChange_ClientResized(900, 700, false);
    EXPECT_EQ(GR_Display.countdown, 0);
    EXPECT_EQ(GR_Display.pending, kNoGraphicsSize);
}

TEST_F(DisplayChange, AnOccludedSwitchStaysWindowedUntilTheNextChange)
{
    Init(800, 600, 0);
    // displays_ is the fixture's own description of the monitors; a change to it takes effect
    // through SetDisplays.
    displays_.fullscreenAvailable = false;
    SetDisplays(displays_);
    GR_Window_SetFullscreen(true);
    ::testing::internal::CaptureStdout();
    RunFrames(10);
    EXPECT_THAT(::testing::internal::GetCapturedStdout(),
                HasSubstr("Couldn't set app to fullscreen as it's occluded by something. Will try again later...\n"));
    // The wish and the state now differ: fullscreen is still requested but not applied. That
    // difference is what lets a later change try again without a new call to
    // GR_Window_SetFullscreen.
    EXPECT_TRUE(GR_Display.fullscreenRequested);
    EXPECT_FALSE(GR_Display.fullscreenApplied);
    displays_.fullscreenAvailable = true;
    SetDisplays(displays_);
    // A countdown of 1 makes the very next frame apply a change, with no new request and no
    // ten-frame wait.
    GR_Display.countdown = 1;  // display_reset
    RunFrame();
    EXPECT_TRUE(GR_Display.fullscreenApplied);
    EXPECT_EQ(GR_Display.window, (GraphicsSize{1920, 1080}));
}

TEST_F(DisplayChange, StartingFullscreenTakesTheMonitorSize)
{
    // The desktop rectangle is left, top, right, bottom, so this monitor is 1280 wide and 1024
    // high. It has to be in place before Init, since start-up takes its size from it.
    displays_.outputs[0].desktop = {0, 0, 1280, 1024};
    SetDisplays(displays_);
    Init(800, 600, GR_InitFlag_Fullscreen);
    EXPECT_EQ(GR_Display.returnWindowed, (GraphicsSize{800, 600}));
    // No frame has run yet, so start-up itself applied the fullscreen size and did not leave it to
    // the countdown.
    EXPECT_EQ(GR_Display.window, (GraphicsSize{1280, 1024}));
    EXPECT_EQ(GR_Display.renderTarget, (GraphicsSize{1280, 1024}));
    EXPECT_TRUE(GR_Display.fullscreenApplied);
    EXPECT_EQ(GR_FullscreenByte, 1);
    EXPECT_EQ(BackBufferSize(), (GraphicsSize{1280, 1024}));
    // Leaving fullscreen goes back to the size the game asked for.
    GR_Window_SetFullscreen(false);
    RunFrames(10);
    EXPECT_EQ(GR_Display.window, (GraphicsSize{800, 600}));
    EXPECT_EQ(BackBufferSize(), (GraphicsSize{800, 600}));
}

TEST_F(DisplayChange, RenderSizeIsClampedToTheRenderTarget)
{
    Init(800, 600, 0);
    GR_SetRenderSize(400, 300);
    EXPECT_THAT(Lines({"RSSetViewport"}), ElementsAre("RSSetViewport 0,0 400x300"));
    // Each side is clamped on its own against the 800x600 render target: the width 2000 comes down
    // to 800, while the height 300 fits and stays.
    GR_SetRenderSize(2000, 300);
    EXPECT_EQ(GR_GetRenderSize(), (GraphicsSize{800, 300}));
    GpuRecording_ClearLog(GR_D3D_Device);
    GR_SetRenderSize(800, 300);  // the current size: nothing happens
    EXPECT_THAT(Log(), IsEmpty());
}

TEST_F(DisplayChange, AFrameThatAsksForAResetIsNeitherPresentedNorPaced)
{
    Init(800, 600, GR_InitFlag_Vsync);
    RunFrame();
    EXPECT_THAT(Lines({"WaitForVBlank", "Present"}), ElementsAre("WaitForVBlank 0", "Present 1"));
    GpuRecording_ClearLog(GR_D3D_Device);
    // Set by hand so that the last check can show the display change clearing it.
    GR_SleepTimingForced = true;
    GR_BeginFrame();
    // Set between the two halves of the frame, so GR_EndFrame is the first to see a countdown that
    // was not there at GR_BeginFrame.
    GR_Display.countdown = 1;  // display_reset during the tick
    GR_EndFrame(true);
    // The frame's draw still happens; the wait for the vertical blank and the present are what is
    // left out.
    EXPECT_THAT(Lines({"WaitForVBlank", "Present", "Draw"}), ElementsAre("Draw 4 0"));
    RunFrame();  // applies the change, then presents
    EXPECT_THAT(Lines({"ResizeBuffers", "Present"}),
                ElementsAre("ResizeBuffers 800x600", "ResizeBuffers 800x600", "Present 1"));
    EXPECT_FALSE(GR_SleepTimingForced);  // every display change gives vertical-blank timing another chance
}

}  // namespace
