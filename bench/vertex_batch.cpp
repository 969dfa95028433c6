// The vertex batch: 2D primitives batched and drawn per second on OpenGL (untextured triangles
// and lines, each frame read back so the GPU's work is counted), and the batcher's own CPU cost
// on the recording device, with and without a state change between primitives.
#include "bench_device.h"

#include "gfx/batch/vertex_builder.h"
#include "gfx/device/graphics_device.h"
#include "gfx/state/d3d_state.h"
#include "gfx/state/render_state_manager.h"
#include "gfx/state/transforms.h"
#include "platform/gpu/gpu_device_recording.h"
#include "platform/window/sdl_gl_window.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

constexpr uint32_t kSize = 256;
constexpr int kPrimitivesPerFrame = 1000;

struct Vertex16 {
    float x, y, z;
    uint32_t colour;
};


void AddPrimitive(int kind, int count, int i)
{
    auto* vertices = static_cast<Vertex16*>(VertexBuilder_Alloc(kind, nullptr, VertexFormat_Colour, count));
    float x = float(i % 200), y = float((i * 7) % 200);
    uint32_t colour = 0xFF000000u | uint32_t(i * 2654435761u);
    for (int v = 0; v < count; ++v) vertices[v] = {x + float(v % 2) * 40, y + float(v / 2) * 40, 0, colour};
}

void Frame(int kind, int vertices, bool changeStates)
{
    for (int i = 0; i < kPrimitivesPerFrame; ++i) {
        if (changeStates) GR_SetBlendMode(i % 2);
        AddPrimitive(kind, vertices, i);
    }
    VertexBuilder_Flush();
}

void BM_Triangles_OpenGL(benchmark::State& state)
{
    BenchDevice device(true, kSize);
    if (!device.Ready()) return state.SkipWithError("no OpenGL device");
    for (auto _ : state) {
        Frame(PrimitiveKind_TriangleList, 3, false);
        device.Finish();
        VertexBuilder_EndFrame();
    }
    state.SetItemsProcessed(state.iterations() * kPrimitivesPerFrame);
}
BENCHMARK(BM_Triangles_OpenGL)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_Lines_OpenGL(benchmark::State& state)
{
    BenchDevice device(true, kSize);
    if (!device.Ready()) return state.SkipWithError("no OpenGL device");
    for (auto _ : state) {
        Frame(PrimitiveKind_LineList, 2, false);
        device.Finish();
        VertexBuilder_EndFrame();
    }
    state.SetItemsProcessed(state.iterations() * kPrimitivesPerFrame);
}
BENCHMARK(BM_Lines_OpenGL)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The batcher with a device that only records: reservations written into the ring, and draw calls.
void BM_Triangles_Recording(benchmark::State& state)
{
    BenchDevice device(false, kSize);
    if (!device.Ready()) return state.SkipWithError("no recording device");
    bool changeStates = state.range(0) != 0;
    for (auto _ : state) {
        Frame(PrimitiveKind_TriangleList, 3, changeStates);
        VertexBuilder_EndFrame();
        GpuRecording_ClearLog(GR_D3D_Device);
    }
    state.SetItemsProcessed(state.iterations() * kPrimitivesPerFrame);
}
BENCHMARK(BM_Triangles_Recording)->Arg(0)->Arg(1)->ArgName("state_change")->Unit(benchmark::kMicrosecond);

}  // namespace
