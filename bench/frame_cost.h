// What a frame of a graphics benchmark costs: wall time and the main thread's CPU time. The main
// thread does the batch's work and llvmpipe's vertex stage; the rasterising runs on llvmpipe's own
// threads, so the two figures differ.
#pragma once

#include "bench_device.h"
#include "gfx/batch/render_target_clear.h"
#include "support/paired_counters.h"

#include <chrono>
#include <ctime>
#include <string>
#include <vector>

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

// The frames of two loops drawn in pairs, A then B, then B then A, so that a change in the machine's
// load falls on both alike; each figure is a median over the pairs.
struct FramePairs {
    std::vector<double> aWallMs, bWallMs, aCpuMs, bCpuMs;

    template <typename A, typename B>
    void Draw(A frameA, B frameB)
    {
        FrameCost a, b;
        if (aWallMs.size() % 2 == 0) {
            a = frameA();
            b = frameB();
        } else {
            b = frameB();
            a = frameA();
        }
        aWallMs.push_back(a.wallMs), bWallMs.push_back(b.wallMs);
        aCpuMs.push_back(a.cpuMs), bCpuMs.push_back(b.cpuMs);
    }

    // <a>_ms, <b>_ms, <a>_cpu_ms and <b>_cpu_ms per frame, and the per-pair ratios A / B as
    // wall_ratio and cpu_ratio with their quartiles.
    void Report(benchmark::State& state, const std::string& a, const std::string& b) const
    {
        ReportSideTime(state, a + "_ms", aWallMs, 1);
        ReportSideTime(state, b + "_ms", bWallMs, 1);
        ReportSpread(state, "wall_ratio", RatioSpread(aWallMs, bWallMs));
        ReportSideTime(state, a + "_cpu_ms", aCpuMs, 1);
        ReportSideTime(state, b + "_cpu_ms", bCpuMs, 1);
        ReportSpread(state, "cpu_ratio", RatioSpread(aCpuMs, bCpuMs));
    }
};
