// The frame on the recording back end with a clock that moves only when told: what a frame
// binds, when it waits for a vertical blank, which sync interval it presents with, how failed
// presents are handled, and which refresh rate it believes.
#include "gfx/support/graphics_test_support.h"

#include "gfx/textures/d3d_texture.h"
#include "gfx/textures/render_target_stack.h"

#include <gmock/gmock.h>

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Runs frames through GR_BeginFrame and GR_EndFrame and judges them by two traces: the device's
// text log and the list of sleeps TestClock collects. Tick is one frame whose work is a jump of
// the clock between the two calls, and Pacing reduces the log to vertical-blank waits and
// presents. Since work, sleeps and blank waits are the only things that move the clock, the
// expected waits are exact sums. Both traces pile up across frames until a test clears them, so
// each test clears what start-up or earlier ticks left when it would disturb the count.
class Frame : public DeviceStartUp {
protected:
    void SetUp() override
    {
        DeviceStartUp::SetUp();
        Init(640, 480, GR_InitFlag_Vsync);
    }

    // A frame whose tick takes `work` microseconds.
    void Tick(int64_t work, bool present = true)
    {
        // The results of both frame calls are dropped, so a test can go on ticking through
        // presents that fail.
        GR_BeginFrame();
        TestClock::now += work;
        GR_EndFrame(present);
    }

    std::vector<std::string> Pacing() { return Lines({"WaitForVBlank", "Present"}); }
};

TEST_F(Frame, BeginBindsTheDeviceRenderTargetAndWhiteStagesOnce)
{
    ASSERT_TRUE(GR_BeginFrame());
    const GpuBindings& bound = GR_D3D_Context->Bindings();
    EXPECT_EQ(bound.renderTargets[0], GR_D3D_DeviceRenderTarget->targetView);
    for (uint32_t stage = 0; stage < kTextureStages; ++stage)
        EXPECT_EQ(bound.textures[stage], GR_D3D_WhiteStageTexture->shaderView) << stage;
    EXPECT_EQ(RenderTargetStack_Target(0, 0), GR_D3D_DeviceRenderTarget);
    // After this the log can only hold calls of the second GR_BeginFrame, so an empty log shows
    // that nothing was bound again.
    GpuRecording_ClearLog(GR_D3D_Device);
    ASSERT_TRUE(GR_BeginFrame());  // during a frame: nothing
    EXPECT_THAT(Log(), IsEmpty());
}

TEST_F(Frame, TheCopyDrawsOneQuadIntoTheBackBufferAndPutsTheBindingsBack)
{
    GR_BeginFrame();
    GpuRecording_ClearLog(GR_D3D_Device);
    GR_D3D_BlitToBackBuffer();
    const GpuBindings& bound = GR_D3D_Context->Bindings();
    EXPECT_EQ(bound.renderTargets[0], GR_D3D_DeviceRenderTarget->targetView);
    EXPECT_EQ(bound.textures[0], GR_D3D_WhiteStageTexture->shaderView);
    EXPECT_EQ(bound.vertexShader, nullptr);
    EXPECT_EQ(RenderTargetStack_Level(), 0);
    std::string backBufferView = "#" + std::to_string(GR_D3D_BackBufferView()->Serial());
    std::string frameView = "#" + std::to_string(GR_D3D_DeviceRenderTarget->shaderView->Serial());
    // The whole sequence is matched in order. The quad is 4 vertices from vertex 0, reading the
    // frame's view and filling the 640x480 back buffer without depth. Afterwards the stage 0
    // texture, the topology, the viewport and the device target come back, the last together with
    // its depth view.
    EXPECT_THAT(Lines({"OMSetRenderTargets", "RSSetViewport", "PSSetShaderResources 0", "IASetPrimitiveTopology",
                       "Draw"}),
                ElementsAre("OMSetRenderTargets " + backBufferView + ",-,-,- depth=-",
                            "OMSetRenderTargets " + backBufferView + ",-,-,- depth=-",
                            "OMSetRenderTargets " + backBufferView + ",-,-,- depth=-",
                            "OMSetRenderTargets " + backBufferView + ",-,-,- depth=-", "RSSetViewport 0,0 640x480",
                            "PSSetShaderResources 0 " + frameView, "IASetPrimitiveTopology 5", "Draw 4 0",
                            HasSubstr("PSSetShaderResources 0 #"), "IASetPrimitiveTopology 0",
                            "RSSetViewport 0,0 640x480",
                            "OMSetRenderTargets #" + std::to_string(GR_D3D_DeviceRenderTarget->targetView->Serial()) +
                                ",-,-,- depth=#" + std::to_string(GR_D3D_DeviceRenderTarget->depthView->Serial())));
}

// At 60 Hz a period is 1000000 / 60 = 16666 us. The sleep stops 1500 us short of it, at 15166, and
// the blank wait adds 800, so GR_TimingWait is 15966.
TEST_F(Frame, WithVerticalSyncAFrameOnTimeWaitsForTheBlankThenPresentsWithInterval1)
{
    TestClock::vblankWait = 800;
    Tick(0);
    EXPECT_THAT(Pacing(), ElementsAre("WaitForVBlank 0", "Present 1"));
    EXPECT_THAT(TestClock::sleeps, ElementsAre(16666 - 1500));
    EXPECT_EQ(GR_TimingWait, 16666 - 1500 + 800);
    EXPECT_EQ(GR_PresentDuration, 0);
    // 5 ms of work: the sleep leaves 1.5 ms before the deadline.
    GpuRecording_ClearLog(GR_D3D_Device);
    // The sleeps are kept apart from the device log, so clearing one leaves the other. The next
    // two ticks refill the list with 10166 and then 10866.
    TestClock::sleeps.clear();
    Tick(5000);
    EXPECT_THAT(Pacing(), ElementsAre("WaitForVBlank 0", "Present 1"));
    // That frame came 700 us before its deadline (5000 + 10166 + 800 since the last present), so
    // the next one may take 700 us longer.
    Tick(5000);
    EXPECT_THAT(TestClock::sleeps, ElementsAre(16666 - 1500 - 5000, 16666 - 1500 - 5000 + 700));
}

TEST_F(Frame, AnOverrunFramePresentsAtOnce)
{
    Tick(0);
    GpuRecording_ClearLog(GR_D3D_Device);
    TestClock::sleeps.clear();
    // 20000 us of work is already past the 16666 us period, so there is nothing left to sleep or
    // wait for, yet the present keeps interval 1.
    Tick(20000);
    EXPECT_THAT(Pacing(), ElementsAre("Present 1"));
    EXPECT_THAT(TestClock::sleeps, IsEmpty());
}

TEST_F(Frame, WithoutVerticalSyncPresentsWithInterval0)
{
    GR_VsyncOn = false;
    FrameVsyncMultiple = 0;
    Tick(1000);
    EXPECT_THAT(Pacing(), ElementsAre("Present 0"));
    EXPECT_THAT(TestClock::sleeps, IsEmpty());
}

TEST_F(Frame, SleepTimingPresentsWithTheVerticalSyncFlagAlone)
{
    SleepTimingSelected = true;
    Tick(0);
    // Only this flag differs between the two frames, so it alone takes the interval from 1 to 0.
    GR_VsyncOn = false;
    Tick(0);
    EXPECT_THAT(Pacing(), ElementsAre("Present 1", "Present 0"));
    EXPECT_EQ(GR_TimingWait, 0);
}

TEST_F(Frame, EndingWithoutPresentOnlyPaces)
{
    TestClock::now += 100;
    // A stale value planted on purpose: a frame that presents nothing must set it back to 0.
    GR_PresentDuration = 55;
    Tick(0, false);
    EXPECT_THAT(Pacing(), ElementsAre("WaitForVBlank 0"));
    EXPECT_THAT(Lines({"Draw"}), IsEmpty());
    EXPECT_EQ(GR_PresentDuration, 0);
}

TEST_F(Frame, TenLongWaitsSwitchToSleepTimingUntilTheWindowMovesToAnotherOutput)
{
    TestClock::vblankWait = 20000;  // above 1.1 refresh periods
    ::testing::internal::CaptureStdout();
    // Each long wait makes its frame late, so the frame after it presents without waiting; the
    // first present finds the window on an output for the first time, which empties the ring.
    for (int i = 0; i < 21; ++i) Tick(0);
    std::string console = ::testing::internal::GetCapturedStdout();
    const std::string message = "Vsync wait times out of bounds - reverting to sleep based timing\n";
    EXPECT_NE(console.find(message), std::string::npos);
    EXPECT_EQ(console.find(message), console.rfind(message)) << "printed once";
    EXPECT_TRUE(GR_SleepTimingForced);
    // Frames 1, 3, 5 and so on up to 21 wait, which makes 11. The first is lost when the ring is
    // emptied, so the tenth long wait that counts falls in the last frame.
    EXPECT_THAT(Lines({"WaitForVBlank"}), ::testing::SizeIs(11));
    // The window moves to another output: vertical-blank timing gets another chance.
    displays_.outputs.push_back({{1920, 0, 3840, 1080}, 60, 1});
    // The index picks the output just added; the one wait expected below carries this number
    // instead of 0.
    displays_.containingOutput = 1;
    SetDisplays(displays_);
    GpuRecording_ClearLog(GR_D3D_Device);
    Tick(0);
    EXPECT_FALSE(GR_SleepTimingForced);
    for (int i = 0; i < 3; ++i) Tick(0);
    EXPECT_THAT(Lines({"WaitForVBlank"}), ElementsAre("WaitForVBlank 1"));
}

TEST_F(Frame, AnOutputWithoutVerticalBlanksFallsBackToSleepTiming)
{
    displays_.containingOutput = -1;
    SetDisplays(displays_);
    ::testing::internal::CaptureStdout();
    Tick(0);
    Tick(0);
    // Comparing the whole output over two frames also shows that the message is printed once, not
    // per frame.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "Vsync timing not supported in this output configuration - reverting to sleep-based timing\n");
    EXPECT_TRUE(GR_SleepTimingForced);
    EXPECT_THAT(Pacing(), ElementsAre("Present 1", "Present 1"));
}

TEST_F(Frame, TheRefreshRateFollowsTheCompositorAndTheDisplayMode)
{
    struct Case {
        uint32_t composition, mode;
        float refresh;
    };
    // With both rates known the lower one wins: 60 and 144 give 60, 60 and 59 give 59. A rate of 0
    // is left out, so 0 and 75 give 75. With both at 0 the previous rate stays, which is why that
    // case expects 144 and must follow the 144 case.
    const Case cases[] = {{60, 144, 60}, {60, 59, 59}, {144, 144, 144}, {0, 0, 144}, {0, 75, 75}};
    for (const Case& c : cases) {
        displays_.compositionRate = c.composition;
        displays_.outputs[0].refreshRate = c.mode;
        SetDisplays(displays_);
        Tick(0);
        EXPECT_FLOAT_EQ(GR_RefreshRate, c.refresh) << c.composition << " " << c.mode;
    }
}

TEST_F(Frame, AnInvalidCallRebuildsTheSwapChainOnlyWithTheFocus)
{
    GpuRecording_SetPresentResult(GR_D3D_Device, GpuResult_InvalidCall);
    GR_WindowFocusByte = 0;
    // Sleep timing keeps the pacing itself from sleeping, so any sleep seen below comes from
    // handling the failed present.
    SleepTimingSelected = true;
    Tick(0);
    EXPECT_THAT(Lines({"ResizeBuffers"}), IsEmpty());
    EXPECT_THAT(TestClock::sleeps, IsEmpty());
    GR_WindowFocusByte = 1;
    // Serials grow as objects are made, so a larger one afterwards shows that the device render
    // target was made anew along with the swap chain's buffers.
    uint32_t before = GR_D3D_DeviceRenderTarget->texture->Serial();
    Tick(0);
    EXPECT_THAT(Lines({"ResizeBuffers"}), ElementsAre("ResizeBuffers 640x480", "ResizeBuffers 640x480"));
    EXPECT_GT(GR_D3D_DeviceRenderTarget->texture->Serial(), before);
    // The rebuild sleeps once, for 1000000 us or one second.
    EXPECT_THAT(TestClock::sleeps, ElementsAre(1000000));
}

TEST_F(Frame, OtherFailedPresentsAreReportedAndTheRunnerGoesOn)
{
    GpuRecording_SetPresentResult(GR_D3D_Device, GpuResult_Fail);
    ::testing::internal::CaptureStdout();
    Tick(0);
    EXPECT_THAT(::testing::internal::GetCapturedStdout(), HasSubstr("Win32 function failed: HRESULT: 0x80004005"));
    // An occluded window is not reported as an error: the same tick must now print nothing at all.
    GpuRecording_SetPresentResult(GR_D3D_Device, GpuResult_Occluded);
    ::testing::internal::CaptureStdout();
    Tick(0);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_TRUE(GR_BeginFrame());
}

}  // namespace
