// A bunnymark through the real sprite path and the real frame, against a minimal loop over the
// device layer in the same program, so the ratio of the two shows the runner's own overhead
// whatever else the machine is doing. SDL's offscreen driver, an 800 x 600 window, one 26 x 37
// opaque frame of a builder-made sprite on a texture page, default render states, N sprites
// bouncing in [0, 774] x [0, 563]; vertical sync and pacing off; 30 frames of warm-up, then 300
// measured frames (one iteration each), with linear and with point sampling. Both loops begin
// and end the frame the same way (clear, then copy to the back buffer and present), so they
// differ only in how the quads reach the device.
#include "datafile/png.h"
#include "datafile/validator.h"
#include "datafile/writer.h"

#include "core/data_image/game_data.h"
#include "core/data_image/game_header.h"
#include "core/memory/memory_manager.h"
#include "core/runtime/frame_pacing_state.h"
#include "gfx/batch/render_target_clear.h"
#include "gfx/batch/vertex_builder.h"
#include "gfx/device/graphics_device.h"
#include "gfx/device/graphics_frame.h"
#include "gfx/state/render_state_manager.h"
#include "gfx/textures/graphics_chunks.h"
#include "gfx/textures/render_target_stack.h"
#include "gfx/textures/texture_table.h"
#include "platform/window/sdl_gl_window.h"
#include "shell/datafile/game_data_chunks.h"
#include "shell/datafile/game_data_passes.h"
#include "sprites/table/sprite_chunks.h"
#include "sprites/table/sprite_table.h"

#include "support/bare_quads.h"
#include "support/offscreen_frame.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

namespace {

constexpr int32_t Width = 800, Height = 600;
constexpr int32_t FrameWidth = 26, FrameHeight = 37;
constexpr int WarmUpFrames = 30;
constexpr int MeasuredFrames = 300;
constexpr uint32_t Black = 0xFF000000u;

struct Bunny {
    float x, y, dx, dy;
};

std::vector<Bunny> Bunnies(int64_t count)
{
    std::mt19937 random(12345);
    std::uniform_real_distribution<float> x(0, 774), y(0, 563), speed(-2, 2);
    std::vector<Bunny> bunnies(static_cast<size_t>(count));
    for (Bunny& bunny : bunnies) bunny = {x(random), y(random), speed(random), speed(random)};
    return bunnies;
}

void Move(std::vector<Bunny>& bunnies)
{
    for (Bunny& b : bunnies) {
        b.x += b.dx, b.y += b.dy;
        if (b.x < 0 || b.x > 774) b.dx = -b.dx;
        if (b.y < 0 || b.y > 563) b.dy = -b.dy;
    }
}

std::vector<uint8_t> OpaqueFrame()
{
    std::vector<uint8_t> rgba;
    for (int32_t i = 0; i < FrameWidth * FrameHeight; ++i) rgba.insert(rgba.end(), {uint8_t(i), uint8_t(i * 7), 200, 255});
    return rgba;
}

// The window, the device and its frame as start-up leaves them, with pacing off.
class Frame : public OffscreenFrame {
public:
    explicit Frame(bool interpolate)
        : OffscreenFrame("sprites benchmark", Width, Height, true, interpolate ? GR_InitFlag_Interpolate : 0)
    {
    }
};

// The sprite of a builder-made file, read by the real TPAG, TXTR and SPRT readers.
CSprite* LoadSprite()
{
    datafile::Game game = datafile::MinimalGame();
    game.texturePageEntries = {{.sourceWidth = FrameWidth, .sourceHeight = FrameHeight, .targetWidth = FrameWidth,
        .targetHeight = FrameHeight, .boundingWidth = FrameWidth, .boundingHeight = FrameHeight}};
    game.texturePages = {datafile::TexturePageFromPixels(FrameWidth, FrameHeight, OpaqueFrame())};
    game.sprites = {datafile::Sprite{.name = "spr_bunny", .width = FrameWidth, .height = FrameHeight, .frames = {0}}};
    const std::vector<uint8_t> image = datafile::WriteDataFile(game);
    GameData.image = static_cast<uint8_t*>(MemoryManager_Alloc(image.size(), __FILE__, __LINE__, false));
    std::memcpy(GameData.image, image.data(), image.size());
    GameData.size = uint32_t(image.size());
    NewRuntime = true;
    for (const char* tag : {"TPAG", "TXTR", "SPRT"}) {
        const datafile::ChunkLocation at = *datafile::FindChunk(image, tag);
        DataImageReader reader(GameData.image, GameData.size, {LittleEndian_Read<uint32_t>(image.data() + at.header), at.header, at.data, at.length});
        if (std::strcmp(tag, "TPAG") == 0) TPAG_Load(reader);
        if (std::strcmp(tag, "TXTR") == 0) TexturePage_LoadChunk(reader);
        if (std::strcmp(tag, "SPRT") == 0) Sprite_LoadChunk(reader);
    }
    Sprite_CheckFrameEntries(GameData.image, GameData.size);
    Sprite_InitTextures();
    return Sprite_GetByIndex(0);
}

template <typename DrawAll>
void RunFrames(benchmark::State& state, std::vector<Bunny>& bunnies, DrawAll drawAll)
{
    const auto frame = [&] {
        Move(bunnies);
        GR_BeginFrame();
        GR_Clear(Black, 1.0f, 0, ClearFlag_Colour);
        drawAll();
        GR_EndFrame(true);
    };
    for (int i = 0; i < WarmUpFrames; ++i) frame();
    for (auto _ : state) frame();
    // A loop that drew nothing would measure nothing: the first sprite's centre must show it.
    const Bunny& first = bunnies.front();
    uint32_t* pixel = GR_ReadBackBufferPixels(int32_t(first.x) + FrameWidth / 2, int32_t(first.y) + FrameHeight / 2, 1, 1);
    if (pixel == nullptr || (*pixel & 0xFF0000u) == 0) state.SkipWithError("the frame shows no sprite");
    MemoryManager_Free(pixel);
}

void RunnerSprites(benchmark::State& state)
{
    Frame frame(state.range(1) != 0);
    if (!frame.Ready()) {
        state.SkipWithError("no OpenGL device");
        return;
    }
    CSprite* sprite = LoadSprite();
    std::vector<Bunny> bunnies = Bunnies(state.range(0));
    RunFrames(state, bunnies, [&] {
        for (const Bunny& b : bunnies) sprite->Draw(0, b.x, b.y, 1, 1, 0, 0xFFFFFF, 1);
    });
    GameData_Free();
    NewRuntime = false;
}

void DeviceQuads(benchmark::State& state)
{
    Frame frame(state.range(1) != 0);
    if (!frame.Ready()) {
        state.SkipWithError("no OpenGL device");
        return;
    }
    std::vector<Bunny> bunnies = Bunnies(state.range(0));
    const BareQuads baseline(state.range(0), FrameWidth, FrameHeight, OpaqueFrame(), state.range(1) != 0, Width, Height);
    RunFrames(state, bunnies, [&] {
        VertexBuilder_Flush();
        baseline.Draw(bunnies);
    });
}

void Workloads(benchmark::internal::Benchmark* benchmark)
{
    benchmark->ArgNames({"sprites", "linear"})->ArgsProduct({{5000, 20000}, {1, 0}});
    benchmark->Iterations(MeasuredFrames)->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(RunnerSprites)->Apply(Workloads);
BENCHMARK(DeviceQuads)->Apply(Workloads);

}  // namespace
