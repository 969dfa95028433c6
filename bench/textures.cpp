// Textures: decode throughput of a large PNG texture page (pixels per second, so megapixels per
// second at the scale shown), textured quads batched and drawn per second on OpenGL, and the cost
// per texture of making and of freeing many against few.
#include "bench_device.h"
#include "support/paired_counters.h"

#include "gfx/batch/vertex_builder.h"
#include "gfx/device/graphics_device.h"
#include "gfx/state/d3d_state.h"
#include "gfx/state/render_state_manager.h"
#include "gfx/state/transforms.h"
#include "gfx/textures/image_decode.h"
#include "gfx/textures/texture_table.h"
#include "gfx/textures/textured_quads.h"
#include "platform/window/sdl_gl_window.h"

#include <benchmark/benchmark.h>
#include <png.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kPageSide = 2048;
constexpr uint32_t kTargetSize = 256;
constexpr int kQuadsPerFrame = 1000;

// A page of soft gradients with some noise, as compressible as a packed sprite sheet.
std::vector<uint8_t> PngPage()
{
    std::vector<uint8_t> rgba(size_t(kPageSide) * kPageSide * 4);
    uint32_t noise = 12345;
    for (size_t i = 0; i < rgba.size(); i += 4) {
        noise = noise * 1103515245u + 12345u;
        size_t x = (i / 4) % kPageSide, y = (i / 4) / kPageSide;
        rgba[i] = uint8_t(x / 8);
        rgba[i + 1] = uint8_t(y / 8);
        rgba[i + 2] = uint8_t((noise >> 24) & 0x0F);
        rgba[i + 3] = (x / 64 + y / 64) % 3 == 0 ? 0 : 255;
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = image.height = kPageSide;
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    png_image_write_to_memory(&image, nullptr, &size, 0, rgba.data(), 0, nullptr);
    std::vector<uint8_t> png(size);
    png_image_write_to_memory(&image, png.data(), &size, 0, rgba.data(), 0, nullptr);
    png.resize(size);
    return png;
}

void BM_DecodePngPage(benchmark::State& state)
{
    std::vector<uint8_t> png = PngPage();
    for (auto _ : state) {
        int32_t width = 0, height = 0;
        benchmark::DoNotOptimize(GR_Image_DecodeToRGBA(png.data(), uint32_t(png.size()), &width, &height, false));
        GR_Image_FreeReader();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kPageSide) * kPageSide);
}
BENCHMARK(BM_DecodePngPage)->Unit(benchmark::kMillisecond);


void BM_TexturedQuads_OpenGL(benchmark::State& state)
{
    BenchDevice device(true, kTargetSize);
    if (!device.Ready()) return state.SkipWithError("no OpenGL device");
    std::vector<uint32_t> pixels(64 * 64, 0xFF80C0FF);
    int32_t id = GR_Texture_CreateFromData(64, 64, reinterpret_cast<const uint8_t*>(pixels.data()),
        uint32_t(pixels.size() * 4));
    for (auto _ : state) {
        for (int i = 0; i < kQuadsPerFrame; ++i)
            GR_Texture_Draw(id, 32, 32, float(i % 200), float((i * 7) % 200), 0.5f, 0.5f, float(i) * 0.01f, 0xFFFFFF, 1);
        VertexBuilder_Flush();
        device.Finish();
        VertexBuilder_EndFrame();
    }
    state.SetItemsProcessed(state.iterations() * kQuadsPerFrame);
}
BENCHMARK(BM_TexturedQuads_OpenGL)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Texture ids of one-pixel textures, `live` at once: made in order, then freed oldest first. Only
// the making, or only the freeing, is timed.
PairedSide MakingAndFreeing(int64_t live, bool timeFrees)
{
    return [live, timeFrees](int64_t count) {
        const uint32_t pixel = 0xFF8040C0;
        std::vector<int32_t> ids(static_cast<size_t>(live));
        double spent = 0;
        for (int64_t item = 0; item < count; ++item) {
            double start = CpuSeconds();
            for (int32_t& id : ids) id = GR_Texture_CreateFromData(1, 1, reinterpret_cast<const uint8_t*>(&pixel), 4);
            if (!timeFrees) spent += CpuSeconds() - start;
            start = CpuSeconds();
            for (int32_t id : ids) GR_Texture_Free(id);
            if (timeFrees) spent += CpuSeconds() - start;
        }
        return spent;
    };
}

// Making or freeing 10^4 textures against 10^3, per texture: each costs the same however many
// textures live.
void TexturesMadeOrFreed(benchmark::State& state)
{
    constexpr int64_t kMany = 10000, kFew = 1000;
    const bool frees = state.range(0) != 0;
    const PairedTimes times = PairedRoundsOf(state, MakingAndFreeing(kMany, frees), MakingAndFreeing(kFew, frees));
    std::vector<double> many = times.a, few = times.b;
    for (double& seconds : many) seconds /= double(kMany);
    for (double& seconds : few) seconds /= double(kFew);
    ReportSideTime(state, "many_ns", many, 1e9);
    ReportSideTime(state, "few_ns", few, 1e9);
    ReportSpread(state, "per_texture_ratio", RatioSpread(many, few));
    GR_Texture_FreeAll();
}
BENCHMARK(TexturesMadeOrFreed)->Arg(0)->Arg(1)->ArgName("frees")->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
