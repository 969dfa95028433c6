/*
 * Brackets each frame's drawing, then paces and presents it. GR_EndFrame closes the drawing and
 * calls GR_D3D_Present, which copies the device render target to the back buffer, waits for the
 * deadline, presents, and looks up the refresh rate again. The last present time and timing error
 * kept in the frame state feed the next pacing step. A failed vertical-blank wait sets
 * GR_SleepTimingForced, which moves later presents to sleep-based timing until the window is found
 * on another output. Times are read through frameClock, in microseconds.
 */
#include "gfx/device/graphics_frame.h"

#include "core/consoles/console.h"
#include "core/runtime/frame_pacing_state.h"
#include "core/runtime/message_pump.h"
#include "gfx/batch/vertex_builder.h"
#include "gfx/device/back_buffer_copy.h"
#include "gfx/device/debug_overlay.h"
#include "gfx/device/frame_capture.h"
#include "gfx/device/graphics_device.h"
#include "gfx/textures/render_target_stack.h"
#include "platform/system/clock.h"
#include "platform/window/sdl_gl_window.h"

bool GR_VsyncOn = true;
bool GR_SleepTimingForced = false;
float GR_RefreshRate = 60.0f;
float GR_CompositionRate = 60.0f;
int64_t GR_TimingWait = 0;
int64_t GR_PresentDuration = 0;

namespace {

void PlainSleep(int64_t microseconds) { SleepMicroseconds(microseconds, false); }

FrameClock frameClock = {MicrosecondClock, PlainSleep};

struct FrameState {
    bool inProgress = false;
    bool firstPresent = true;
    // Clock time of the last paced present; -1 means none has been timed, so there is no interval
    // to measure yet.
    int64_t lastPresent = -1;
    int64_t timingError = 0;
    VBlankWaitRing ring = {};
    int monitor = -1;  // the output of the last present
};

FrameState frame;

// True only while the countdown stands at exactly 1; GR_D3D_Present then skips both the wait and
// the present.
bool ResetFrame() { return GR_Display.countdown == 1; }

// Sleeps to just before the deadline, then waits for the vertical blank of the window's output.
void WaitForVBlank(int64_t sleep)
{
    frameClock.sleep(sleep);
    GpuOutput* output = nullptr;
    if (!GpuSucceeded(g_SwapChain->GetContainingOutput(&output))) {
        DebugConsolePrintf(
            "Vsync timing not supported in this output configuration - reverting to sleep-based timing\n");
        GR_SleepTimingForced = true;
        VBlankWaitRing_Reset(frame.ring);
        return;
    }
    // Only the blank itself is timed, not the sleep before it, because the ring judges whether the
    // driver's waits are plausible for the refresh period.
    int64_t start = frameClock.now();
    output->WaitForVBlank();
    int64_t wait = frameClock.now() - start;
    output->Release();
    if (VBlankWaitRing_Record(frame.ring, wait, FramePacing_RefreshPeriod(GR_RefreshRate))) {
        DebugConsolePrintf("Vsync wait times out of bounds - reverting to sleep based timing\n");
        GR_SleepTimingForced = true;
    }
}

void ShowWindowOnFirstPresent()
{
    if (!frame.firstPresent) return;
    // A borderless window is shown once; otherwise show and message pumping alternate ten times,
    // so the window's messages are handled between the calls.
    int rounds = GR_Display.initFlags & GR_InitFlag_Borderless ? 1 : 10;
    for (int i = 0; i < rounds; ++i) {
        SdlGlWindow_Show(GR_Display.windowHandle);
        PumpMessages();
    }
    frame.firstPresent = false;
}

void HandlePresentResult(GpuResult result)
{
    if (result == GpuResult_DeviceRemoved || result == GpuResult_DeviceReset) {
        GR_D3D_RecreateDevice();
    } else if (result == GpuResult_InvalidCall) {
        // Without window focus an invalid call is left alone, and a later present tries again.
        if (!GR_WindowFocusByte) return;
        GR_D3D_CreateOrResizeSwapChain(GR_Display.windowHandle, GR_Display.swapChain.width,
                                       GR_Display.swapChain.height, GR_Display.initFlags);
        GR_D3D_RecreateDeviceRenderTarget();
        // One second on the frame's clock, after the swap chain and the render target have been
        // rebuilt.
        frameClock.sleep(1000000);
    } else {
        GR_D3D_CheckHR(result, "", __FILE__, __LINE__);
    }
}

// Believes the compositor, then the display mode of the window's output; a new output gives
// vertical-blank timing another chance.
void TrackRefreshRate()
{
    if (!GR_D3D_Device) return;
    uint32_t numerator = 0, denominator = 0;
    // A zero denominator counts as an unknown rate, which also keeps the division below from
    // dividing by zero.
    bool compositionKnown = GpuSucceeded(GR_D3D_Device->GetCompositionRate(&numerator, &denominator)) && denominator;
    float composition = compositionKnown ? float(numerator) / float(denominator) : 0.0f;
    uint32_t modeFrequency = 0;
    GpuOutput* output = nullptr;
    if (g_SwapChain && GpuSucceeded(g_SwapChain->GetContainingOutput(&output))) {
        GpuOutputDesc desc = output->Desc();
        output->Release();
        modeFrequency = desc.refreshRate;
        // The monitor starts at -1, so the first output found also counts as new. The old wait
        // times are dropped because they belong to the previous output.
        if (int(desc.index) != frame.monitor) {
            frame.monitor = int(desc.index);
            GR_SleepTimingForced = false;
            VBlankWaitRing_Reset(frame.ring);
        }
    }
    RefreshRates rates = FramePacing_TrackRefreshRate({GR_RefreshRate, GR_CompositionRate}, compositionKnown,
                                                      composition, modeFrequency);
    GR_RefreshRate = rates.refresh;
    GR_CompositionRate = rates.composition;
}

}  // namespace

int64_t GR_Frame_Now() { return frameClock.now(); }

void GR_Frame_SetClock(const FrameClock& clock) { frameClock = clock; }

// The refresh rates and GR_SleepTimingForced live outside FrameState and keep their values.
void GR_Frame_Reset() { frame = FrameState{}; }

bool GR_BeginFrame()
{
    if (!GR_D3D_Device) return false;
    if (frame.inProgress) return true;
    GR_D3D_BindWhiteToAllStages();
    RenderTargetStack_SetTarget(0, GR_D3D_DeviceRenderTarget);
    frame.inProgress = true;
    DebugOverlay_EnsureFrame();
    return true;
}

bool GR_EndFrame(bool present)
{
    if (!GR_D3D_Device) return false;
    if (frame.inProgress) {
        // The overlay ends before the flush, so what it queued still goes into this frame; the
        // capture follows the flush, and only then does the vertex builder end its frame.
        DebugOverlay_EndFrame();
        VertexBuilder_Flush();
        FrameCapture_AtFrameEnd();
        VertexBuilder_EndFrame();
        frame.inProgress = false;
    }
    if (present) {
        int64_t start = frameClock.now();
        GR_D3D_Present();
        // For example, a present of 15000 microseconds that spent 12000 waiting for the deadline
        // records 3000.
        GR_PresentDuration = frameClock.now() - start - GR_TimingWait;
    } else {
        GR_D3D_WaitVBlankTiming();
        GR_PresentDuration = 0;
    }
    return true;
}

bool GR_PresentPacesFrame()
{
    // Must agree with the sleepTiming test in GR_D3D_Present; otherwise a frame would be waited
    // for twice or not at all.
    return GR_D3D_Device && g_SwapChain && !SleepTimingSelected && !GR_SleepTimingForced;
}

void GR_D3D_Present()
{
    ShowWindowOnFirstPresent();
    GR_D3D_BlitToBackBuffer();
    // Cleared first, so a frame that skips the wait does not subtract the previous frame's value
    // in GR_EndFrame.
    GR_TimingWait = 0;
    if (!ResetFrame() && g_SwapChain) {
        bool late = false;
        bool sleepTiming = SleepTimingSelected || GR_SleepTimingForced;
        // Under sleep timing nothing is waited for here and late stays false.
        if (!sleepTiming) {
            int64_t start = frameClock.now();
            late = GR_D3D_WaitVBlankTiming();
            GR_TimingWait = frameClock.now() - start;
        }
        uint32_t interval = FramePacing_SyncInterval(sleepTiming, GR_VsyncOn, late, FrameVsyncMultiple);
        GpuResult result = g_SwapChain->Present(interval);
        if (!GpuSucceeded(result)) HandlePresentResult(result);
    }
    TrackRefreshRate();
}

// The level pushed here names no target, so the back buffer is bound; the quad covers it whole.
void GR_D3D_BlitToBackBuffer()
{
    if (!GR_D3D_Context || !g_SwapChain) return;
    RenderTargetStack_Push();
    for (int slot = 0; slot < kRenderTargetSlots; ++slot) RenderTargetStack_SetTarget(slot, nullptr);
    const GraphicsDisplay& d = GR_Display;
    GR_D3D_Context->RSSetViewport({0, 0, float(d.swapChain.width), float(d.swapChain.height)});
    BackBufferCopy_Draw(GR_D3D_DeviceRenderTarget, uint32_t(d.swapChain.width), uint32_t(d.swapChain.height));
    // The copy needs a viewport of swap chain size; drawing after it gets one of window size.
    GR_D3D_Context->RSSetViewport({0, 0, float(d.window.width), float(d.window.height)});
    RenderTargetStack_Pop();
}

bool GR_D3D_WaitVBlankTiming()
{
    int64_t previous = frame.lastPresent;
    int64_t now = frameClock.now();
    // On the first call the elapsed time becomes 0 instead of a distance from -1.
    if (frame.lastPresent == -1) frame.lastPresent = now;
    int64_t frameTime = FramePacing_FrameTime(FrameTargetRate);
    float refreshPeriod = FramePacing_RefreshPeriod(GR_RefreshRate);
    VBlankStep step = FramePacing_Step(ResetFrame(), FrameVsyncMultiple, now - frame.lastPresent, frame.timingError,
                                       frameTime);
    if (step.wait && g_SwapChain) WaitForVBlank(step.sleep);
    // Read again after the wait, so the next interval starts where this one really ended.
    frame.lastPresent = frameClock.now();
    // The error needs an earlier present to measure from, so the first call leaves it as it was.
    if (previous != -1)
        frame.timingError =
            FramePacing_NextTimingError(previous, frame.timingError, frameTime, frame.lastPresent, refreshPeriod);
    return step.late;
}
