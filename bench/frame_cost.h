// What a frame of a graphics benchmark costs: wall time and the main thread's CPU time. The main
// thread does the batch's work and llvmpipe's vertex stage; the rasterising runs on llvmpipe's own
// threads, so the two figures differ.
#pragma once

#include "bench_device.h"
#include "gfx/batch/render_target_clear.h"

#include <chrono>
#include <ctime>

struct FrameCost {
    double wallMs = 0, cpuMs = 0;
};

inline double WallMs()
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

inline double ThreadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// One frame on the device: clear, draw, flush and wait for the device to finish.
template <typename Draw>
FrameCost TimedFrame(BenchDevice& device, Draw draw)
{
    const double wall = WallMs(), cpu = ThreadCpuMs();
    GR_Clear(0xFF000000u, 1.0f, 0, ClearFlag_Colour);
    draw();
    VertexBuilder_Flush();
    device.Finish();
    VertexBuilder_EndFrame();
    return {WallMs() - wall, ThreadCpuMs() - cpu};
}
