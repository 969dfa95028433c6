// A fixture for the graphics device and frame on the recording back end: the process-wide
// graphics state back to its start, a clock that only moves when the test (or a sleep, or a
// vertical-blank wait) moves it, and readers of the device's log.
#pragma once

#include "gfx/game_window.h"
#include "gfx/graphics_device.h"
#include "gfx/graphics_frame.h"
#include "platform/gpu_device_recording.h"
#include "shell/frame_driver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

struct TestClock {
    static inline int64_t now = 1000000;
    static inline int64_t vblankWait = 0;  // how long each vertical-blank wait takes
    static inline std::vector<int64_t> sleeps;

    static int64_t Now() { return now; }
    static void Sleep(int64_t microseconds)
    {
        sleeps.push_back(microseconds);
        now += microseconds;
    }
    static void WaitForVBlank() { now += vblankWait; }
};

// The process-wide graphics state as before start-up, timed by TestClock.
inline void ResetGraphicsState()
{
    GR_Display = GraphicsDisplay{};
    GR_WindowFocusByte = 1;
    GR_FullscreenByte = 0;
    GR_Frame_Reset();
    GR_VsyncOn = true;
    GR_SleepTimingForced = false;
    GR_RefreshRate = GR_CompositionRate = 60.0f;
    FrameTargetRate = 60.0;
    FrameVsyncMultiple = 1;
    SleepTimingSelected = false;
    TestClock::now = 1000000;
    TestClock::vblankWait = 0;
    TestClock::sleeps.clear();
    GR_Frame_SetClock({TestClock::Now, TestClock::Sleep});
}

class RecordingGraphics : public ::testing::Test {
protected:
    void SetUp() override
    {
        GpuRecording_SetOptions(GpuRecordingOptions{});
        GpuRecordingDisplays displays;
        displays.onWaitForVBlank = TestClock::WaitForVBlank;
        SetDisplays(displays);
        GR_D3D_SetDeviceFactory(GpuCreateDevice_Recording);
        ResetGraphicsState();
    }

    void TearDown() override
    {
        GR_Shutdown();
        GR_D3D_SetDeviceFactory(GpuCreateDevice_OpenGL);
        GpuRecording_SetOptions(GpuRecordingOptions{});
        GpuRecording_SetDisplays(GpuRecordingDisplays{});
    }

    // Keeps the test's view of the displays, which later changes start from.
    void SetDisplays(const GpuRecordingDisplays& displays)
    {
        displays_ = displays;
        GpuRecording_SetDisplays(displays_);
    }

    void Init(int32_t width, int32_t height, uint32_t flags)
    {
        GR_Display.renderTarget = GR_Display.savedWindowed = {width, height};
        ASSERT_TRUE(GR_D3D_Init(nullptr, width, height, flags));
        ASSERT_NE(GR_D3D_Device, nullptr);
        GpuRecording_ClearLog(GR_D3D_Device);
    }

    const std::vector<std::string>& Log() { return GpuRecording_Log(GR_D3D_Device); }

    // The log lines that start with one of the prefixes, in order.
    std::vector<std::string> Lines(std::initializer_list<const char*> prefixes, GpuDevice* device = nullptr)
    {
        std::vector<std::string> found;
        for (const std::string& line : GpuRecording_Log(device ? device : GR_D3D_Device))
            for (const char* prefix : prefixes)
                if (line.rfind(prefix, 0) == 0) found.push_back(line);
        return found;
    }

    // One frame the way the frame driver runs it.
    void RunFrame(bool present = true)
    {
        RunFrame_DisplayReset();
        GR_BeginFrame();
        GR_EndFrame(present);
    }

    GpuRecordingDisplays displays_;
};
