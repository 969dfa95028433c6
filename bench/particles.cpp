// Particles against the quads they draw: one system of disk particles (32 x 32 texels at size
// 0.5) that live 60 steps, moving in random directions at speed 1 to 2, kept at N live particles
// by a stream of N / 60 a step over an 800 x 600 target. A frame is one step, the draw and a
// one-texel read-back so that the GPU's work counts (OpenGL under SDL's offscreen driver, pacing
// off). Baselines in the same program: N 32 x 32 textured quads through GR_Texture_Draw and through
// a bare loop over the device layer. The step alone is measured on the recording device, in
// nanoseconds per particle. For scale, a well-known Lua 2D framework's autobatched bunnymark draws
// about 10,000 sprites per 16.7 ms on this machine: the "of_bunnymark" counters divide by that.
#include "core/memory/memory_manager.h"
#include "core/runtime/frame_pacing_state.h"
#include "draw/particles/particle_draw.h"
#include "draw/particles/particles.h"
#include "gfx/batch/render_target_clear.h"
#include "gfx/batch/vertex_builder.h"
#include "gfx/device/graphics_device.h"
#include "gfx/device/graphics_frame.h"
#include "gfx/textures/builtin_images.h"
#include "gfx/textures/render_target_stack.h"
#include "gfx/textures/texture_table.h"
#include "gfx/textures/textured_quads.h"
#include "platform/gpu/gpu_device_recording.h"
#include "platform/window/sdl_gl_window.h"

#include "support/bare_quads.h"
#include "support/offscreen_frame.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

namespace {

constexpr int32_t Width = 800, Height = 600;
constexpr int32_t Side = 32;
constexpr int32_t Life = 60;
constexpr double FrameSeconds = 0.0167;
constexpr double BunnymarkSprites = 10000;

// The window and the device with pacing off, or the recording device; the particle tables and
// shape textures with them.
class Frame : public OffscreenFrame {
public:
    explicit Frame(bool openGl) : OffscreenFrame("particles benchmark", Width, Height, openGl)
    {
        GR_RegisterEmbeddedImages();
        Particles_Init();
        if (Ready()) Particles_CreateTextures();
    }

    ~Frame() { Particles_Shutdown(); }
};

// A system kept at `live` particles once it has run a whole life.
int32_t StreamingSystem(int64_t live)
{
    const int32_t system = ParticleSystem_Create();
    const int32_t type = ParticleType_Create();
    CParticleType& t = *ParticleType_Get(type);
    t.shape = 1;
    t.sizeMin = t.sizeMax = 0.5f;
    t.lifeMin = t.lifeMax = Life;
    t.dirMin = 0, t.dirMax = 360;
    t.speedMin = 1, t.speedMax = 2;
    CParticleEmitter& emitter = *ParticleEmitter_Get(system, ParticleEmitter_Create(system));
    emitter.xMin = 0, emitter.xMax = Width, emitter.yMin = 0, emitter.yMax = Height;
    emitter.streamType = type;
    emitter.streamNumber = int32_t(live / Life);
    for (int32_t step = 0; step < Life; ++step) ParticleSystem_Step(system);
    return system;
}

std::vector<QuadPlace> Places(int64_t count) { return QuadPlaces(count, Width, Height, Side); }

std::vector<uint8_t> DiskImage()
{
    std::vector<uint8_t> rgba;
    for (int32_t y = 0; y < Side; ++y) {
        for (int32_t x = 0; x < Side; ++x) {
            const int32_t dx = 2 * x - Side + 1, dy = 2 * y - Side + 1;
            rgba.insert(rgba.end(), {255, 255, 255, uint8_t(dx * dx + dy * dy < Side * Side ? 255 : 0)});
        }
    }
    return rgba;
}

template <typename DrawAll>
void RunFrames(benchmark::State& state, DrawAll drawAll)
{
    const auto frame = [&] {
        GR_BeginFrame();
        GR_Clear(0xFF000000u, 1.0f, 0, ClearFlag_Colour);
        drawAll();
        VertexBuilder_Flush();
        MemoryManager_Free(GR_ReadBackBufferPixels(0, 0, 1, 1));
        GR_EndFrame(false);
    };
    for (int i = 0; i < 10; ++i) frame();
    for (auto _ : state) frame();
    const double perFrame = double(state.range(0)) * FrameSeconds;
    state.counters["drawn_per_16.7ms"] = benchmark::Counter(perFrame, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["of_bunnymark"] =
        benchmark::Counter(perFrame / BunnymarkSprites, benchmark::Counter::kIsIterationInvariantRate);
}

void ParticleFrames(benchmark::State& state)
{
    const Frame frame(true);
    if (!frame.Ready()) return state.SkipWithError("no OpenGL device");
    const int32_t system = StreamingSystem(state.range(0));
    RunFrames(state, [system] {
        ParticleSystem_Step(system);
        ParticleSystem_DrawNow(system);
    });
}

void BatchQuads(benchmark::State& state)
{
    const Frame frame(true);
    if (!frame.Ready()) return state.SkipWithError("no OpenGL device");
    const std::vector<uint8_t> image = DiskImage();
    const int32_t texture = GR_Texture_CreateFromData(Side, Side, image.data(), uint32_t(image.size()));
    const std::vector<QuadPlace> places = Places(state.range(0));
    RunFrames(state, [&] {
        for (const QuadPlace& place : places) GR_Texture_Draw(texture, 0, 0, place.x, place.y, 1, 1, 0, 0xFFFFFF, 1);
    });
}

void BareQuadLoop(benchmark::State& state)
{
    const Frame frame(true);
    if (!frame.Ready()) return state.SkipWithError("no OpenGL device");
    const std::vector<QuadPlace> places = Places(state.range(0));
    const BareQuads quads(state.range(0), Side, Side, DiskImage(), true, Width, Height);
    RunFrames(state, [&] {
        VertexBuilder_Flush();
        quads.Draw(places);
    });
}

// The step alone, no GPU: nanoseconds per live particle.
void ParticleStepCpu(benchmark::State& state)
{
    const Frame frame(false);
    if (!frame.Ready()) return state.SkipWithError("no recording device");
    const int32_t system = StreamingSystem(state.range(0));
    for (auto _ : state) ParticleSystem_Step(system);
    state.counters["ns_per_particle"] = benchmark::Counter(double(state.range(0)),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void Workloads(benchmark::internal::Benchmark* benchmark)
{
    benchmark->ArgName("n")->Arg(2000)->Arg(8000)->Arg(32000)->Iterations(60)->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(ParticleFrames)->Apply(Workloads);
BENCHMARK(BatchQuads)->Apply(Workloads);
BENCHMARK(BareQuadLoop)->Apply(Workloads);
BENCHMARK(ParticleStepCpu)->ArgName("n")->Arg(30000)->Unit(benchmark::kMicrosecond);

}  // namespace
