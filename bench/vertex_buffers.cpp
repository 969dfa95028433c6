// Script vertex buffers: the cost of each element the guarded and the fast writers write into a
// 30,000-vertex (position, colour, texcoord) buffer, and on OpenGL the triangles a 16.7 ms frame
// draws from one 30,000-triangle buffer submitted frozen, copied into the batch each frame, and
// drawn straight from one static device buffer as the floor, each pair of them in paired rounds.
#include "bench_device.h"
#include "support/paired_counters.h"

#include "core/builtins/builtin_function_table.h"
#include "core/memory/memory_manager.h"
#include "gfx/batch/vertex_gpu_buffer.h"
#include "gfx/state/vertex_buffer_builtins.h"
#include "gfx/state/vertex_buffers.h"
#include "gfx/state/vertex_format.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>

namespace {

// Two benchmarks share a single vertex layout and a single fill routine, WriteBuffer, which
// returns the CPU time of its element calls. BM_Writers runs that fill with the writers switched
// between fast and guarded. BM_Submits_OpenGL uses it untimed to give two buffers the same bytes,
// freezes one, and times whole frames drawn from each. Every measured side is a function that
// takes a repeat count and returns total seconds, so the paired rounds can alternate them.
constexpr int32_t kVertices = 30000;
constexpr int32_t kTriangles = 30000;
constexpr uint32_t kTargetSize = 688;
constexpr double kFrameSeconds = 0.0167;

// Registration runs once, before the first lookup by name, since the lookup depends on the table
// being filled.
BuiltinFn Builtin(const char* name)
{
    static bool registered = false;
    if (!registered) VertexBuffer_Register();
    registered = true;
    const char* found = nullptr;
    BuiltinFn function = nullptr;
    int32_t count = 0;
    Function_GetEntry(Builtin_FindIndex(name), &found, &function, &count);
    return function;
}

// The caller owns the returned index and deletes the format. The element order is also the order
// in which WriteBuffer must write each vertex: 8 + 4 + 8 = 20 bytes.
int32_t TexturedFormat()
{
    auto* format = static_cast<VertexFormat*>(MM_Alloc(sizeof(VertexFormat), true));
    VertexFormat_AddElement(format, VertexType_Float2, VertexUsage_Position, 1);
    VertexFormat_AddElement(format, VertexType_Colour, VertexUsage_Colour, 2);
    VertexFormat_AddElement(format, VertexType_Float2, VertexUsage_TexCoord, 4);
    return VertexFormat_Insert(format);
}

// Seconds to write every element of a buffer of `vertices` vertices with the writers in place.
double WriteBuffer(int32_t index, int32_t format, int32_t vertices)
{
    // Looked up on every call, so a change of writers made before the call takes effect, and
    // outside the timed span.
    BuiltinFn begin = Builtin("vertex_begin"), end = Builtin("vertex_end");
    BuiltinFn position = Builtin("vertex_position"), colour = Builtin("vertex_colour");
    BuiltinFn texcoord = Builtin("vertex_texcoord");
    RValue result = RValue_Real(0);
    // Slot 0 keeps the buffer index for all the calls; slot 1 holds the format for the begin call
    // only and is overwritten afterwards.
    RValue args[3] = {RValue_Real(index), RValue_Real(format), RValue_Real(0)};
    begin(result, nullptr, nullptr, 2, args);
    const double start = CpuSeconds();
    for (int32_t i = 0; i < vertices; ++i) {
        // Both coordinates stay within 0 to 199: vertex 30 lands on (30, 210 % 200 = 10).
        args[1] = RValue_Real(i % 200), args[2] = RValue_Real((i * 7) % 200);
        position(result, nullptr, nullptr, 3, args);
        args[1] = RValue_Real(0xFFFFFF), args[2] = RValue_Real(1);
        colour(result, nullptr, nullptr, 3, args);
        args[1] = RValue_Real(0.5), args[2] = RValue_Real(0.5);
        texcoord(result, nullptr, nullptr, 3, args);
    }
    const double seconds = CpuSeconds() - start;
    end(result, nullptr, nullptr, 1, args);
    return seconds;
}

void BM_Writers(benchmark::State& state)
{
    const int32_t format = TexturedFormat();
    // Far below the 600,000 bytes that 30,000 vertices need, so the buffer has to grow as it is
    // written.
    const int32_t index = VertexBuffer_Create(256);
    const auto writers = [&](bool guarded) -> PairedSide {
        // The flag is captured by value because this function outlives the call that made it; the
        // index and format are locals that outlast the rounds.
        return [&, guarded](int64_t count) {
            // The switch is shared by both sides, so each sets it again on every turn.
            VertexBuffer_SetGuardedWriters(guarded);
            double seconds = 0;
            for (int64_t i = 0; i < count; ++i) seconds += WriteBuffer(index, format, kVertices);
            return seconds;
        };
    };
    const PairedTimes times = PairedRoundsOf(state, writers(false), writers(true));
    // Leaves the guarded writers on for whatever benchmark runs next.
    VertexBuffer_SetGuardedWriters(true);
    // Three elements a vertex make 90,000, so a fill of 0.9 ms reports as 10 ns per element.
    const double elements = double(kVertices) * 3;
    ReportSideTime(state, "guarded_ns_per_element", times.b, 1e9 / elements);
    ReportSideTime(state, "fast_ns_per_element", times.a, 1e9 / elements);
    ReportSpread(state, "fast_over_guarded", RatioSpread(times.a, times.b));
    VertexBuffer_Delete(index);
    VertexFormat_Delete(format);
}
BENCHMARK(BM_Writers)->Iterations(1)->Unit(benchmark::kMillisecond);

// Seconds per frame of one draw, waiting for the GPU each time.
template <typename Draw>
double SecondsPerFrame(BenchDevice& device, int frames, Draw draw)
{
    // Wall time, not CPU time, so that waiting for the GPU counts.
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < frames; ++i) {
        draw();
        // The flush must precede the wait, or primitives still in the batch would fall outside the
        // frame being timed.
        VertexBuilder_Flush();
        device.Finish();
        VertexBuilder_EndFrame();
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / frames;
}

void BM_Submits_OpenGL(benchmark::State& state)
{
    BenchDevice device(true, kTargetSize);
    if (!device.Ready()) return state.SkipWithError("no OpenGL device");
    const int32_t format = TexturedFormat();
    const int32_t copied = VertexBuffer_Create(256), frozen = VertexBuffer_Create(256);
    WriteBuffer(copied, format, kTriangles * 3);
    WriteBuffer(frozen, format, kTriangles * 3);
    // Freezing comes after the fill has ended, and before the device buffer is read below.
    VertexBuffer_Freeze(VertexBuffer_FromIndex(frozen));
    BuiltinFn submit = Builtin("vertex_submit");
    auto submitter = [submit](int32_t index) {
        return [submit, index] {
            RValue result = RValue_Real(0);
            RValue args[3] = {RValue_Real(index), RValue_Real(PrimitiveKind_TriangleList), RValue_Real(-1)};
            submit(result, nullptr, nullptr, 3, args);
        };
    };
    // The floor: the same bytes in one static device buffer, drawn with the built-in pair.
    const VertexBuffer* frozenBuffer = VertexBuffer_FromIndex(frozen);
    // Borrowed from the frozen buffer, which must therefore outlive every draw of the floor.
    VertexGpuBuffer* bare = frozenBuffer->gpu;
    const auto frames = [&device](auto draw) -> PairedSide {
        // Turns the mean back into the total a side must return: 10 frames averaging 2 ms give
        // 0.02 s.
        return [&device, draw](int64_t count) { return SecondsPerFrame(device, int(count), draw) * double(count); };
    };
    const PairedSide frozenFrames = frames(submitter(frozen)), copiedFrames = frames(submitter(copied));
    const PairedSide bareFrames = frames([bare, format] {
        VertexBuilder_Draw(PrimitiveKind_TriangleList, uint32_t(kTriangles * 3), 0, format, bare->buffer);
    });
    // Declared outside the loop because the counters read them after it; a further iteration would
    // overwrite them.
    PairedTimes submits, floor;
    for (auto _ : state) {
        submits = RunPairedRounds(frozenFrames, copiedFrames);
        floor = RunPairedRounds(bareFrames, frozenFrames);
    }
    const auto trianglesPerFrame = [](const std::vector<double>& seconds) {
        // A median of 1 ms per frame gives 30,000 * 0.0167 / 0.001 = 501,000 triangles.
        return kTriangles * kFrameSeconds / SpreadOf(seconds).median;
    };
    state.counters["frozen_triangles_per_frame"] = trianglesPerFrame(submits.a);
    state.counters["copied_triangles_per_frame"] = trianglesPerFrame(submits.b);
    // Triangles per frame run inverse to the time per frame.
    ReportSpread(state, "frozen_over_copied", RatioSpread(submits.b, submits.a));
    state.counters["bare_triangles_per_frame"] = trianglesPerFrame(floor.a);
    // Released while the device still exists, as it is destroyed only on return.
    VertexBuffer_Delete(copied);
    VertexBuffer_Delete(frozen);
    VertexFormat_Delete(format);
}
BENCHMARK(BM_Submits_OpenGL)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
