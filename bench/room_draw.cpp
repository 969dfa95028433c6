// What the room draw adds to drawing sprites: an 800 x 600 room whose one instance layer holds N
// instances of a 32 x 32 sprite without a draw event, drawn by the whole frame draw, against the
// same N quads through the vertex batch alone (GR_TPE_DrawSimple) and through a bare loop over the
// device layer, in one program so that the two ratios hold whatever else the machine does. A frame
// is the draw, then a one-pixel read-back so that the GPU's work counts. OpenGL under SDL's
// offscreen driver; vertical sync and pacing off. The CPU cost per instance is measured on the
// recording device, and a 16 x 16-tile map covering a 1280 x 720 view gives the tilemap's cells.
#include "datafile/png.h"
#include "datafile/validator.h"
#include "datafile/writer.h"

#include "core/collections/little_endian.h"
#include "core/data_image/data_image_reader.h"
#include "core/data_image/game_data.h"
#include "core/data_image/game_header.h"
#include "core/memory/memory_manager.h"
#include "core/runtime/frame_pacing_state.h"
#include "draw/frame/room_draw.h"
#include "gfx/batch/render_target_clear.h"
#include "gfx/batch/vertex_builder.h"
#include "gfx/device/graphics_device.h"
#include "gfx/device/graphics_frame.h"
#include "gfx/textures/texture_page_chunk.h"
#include "gfx/textures/render_target_stack.h"
#include "gfx/textures/texture_table.h"
#include "gfx/textures/textured_quads.h"
#include "platform/gpu/gpu_device_recording.h"
#include "platform/window/sdl_gl_window.h"
#include "rooms/layers/layer.h"
#include "rooms/layers/layer_draw.h"
#include "rooms/rooms/background.h"
#include "rooms/rooms/room.h"
#include "script/instances/instance.h"
#include "script/instances/instance_table.h"
#include "shell/datafile/game_data_passes.h"
#include "shell/frame/room_draw_passes.h"
#include "sprites/table/sprite_chunks.h"
#include "sprites/table/sprite_table.h"

#include "support/bare_quads.h"
#include "support/offscreen_frame.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr int32_t Width = 800, Height = 600;
constexpr int32_t Side = 32;
constexpr double FrameSeconds = 0.0167;

// N places on a grid over the room, each a whole sprite inside it.
std::vector<QuadPlace> Places(int64_t count) { return QuadPlaces(count, Width, Height, Side); }

std::vector<uint8_t> OpaqueImage()
{
    std::vector<uint8_t> rgba;
    for (int32_t i = 0; i < Side * Side; ++i) rgba.insert(rgba.end(), {uint8_t(i), uint8_t(i * 7), 200, 255});
    return rgba;
}

class Frame : public OffscreenFrame {
public:
    explicit Frame(bool openGl) : OffscreenFrame("room draw benchmark", Width, Height, openGl) {}
};

// The sprite (index 0) and the tileset (background 0) of a builder-made file, read by the real
// TPAG, TXTR, SPRT and BGND readers. The tileset's tile 1 is the sprite's image.
void LoadAssets()
{
    datafile::Game game = datafile::MinimalGame();
    game.texturePageEntries = {{.sourceWidth = Side, .sourceHeight = Side, .targetWidth = Side, .targetHeight = Side,
        .boundingWidth = Side, .boundingHeight = Side}};
    game.texturePages = {datafile::TexturePageFromPixels(Side, Side, OpaqueImage())};
    game.sprites = {datafile::Sprite{.name = "spr_block", .width = Side, .height = Side, .frames = {0}}};
    game.backgrounds = {datafile::Background{.name = "ts_block", .texturePageEntry = 0, .tilesetVersion = 2,
        .tileWidth = 16, .tileHeight = 16, .tileColumns = 2, .frameCount = 1, .tileCount = 2, .frames = {0, 1}}};
    const std::vector<uint8_t> image = datafile::WriteDataFile(game);
    GameData.image = static_cast<uint8_t*>(MemoryManager_Alloc(image.size(), __FILE__, __LINE__, false));
    std::memcpy(GameData.image, image.data(), image.size());
    GameData.size = uint32_t(image.size());
    NewRuntime = true;
    for (const char* tag : {"TPAG", "TXTR", "SPRT", "BGND"}) {
        const datafile::ChunkLocation at = *datafile::FindChunk(image, tag);
        DataImageReader reader(GameData.image, GameData.size,
            {LittleEndian_Read<uint32_t>(image.data() + at.header), at.header, at.data, at.length});
        if (std::strcmp(tag, "TPAG") == 0) TexturePageEntry_LoadChunk(reader);
        if (std::strcmp(tag, "TXTR") == 0) TexturePage_LoadChunk(reader);
        if (std::strcmp(tag, "SPRT") == 0) Sprite_LoadChunk(reader);
        if (std::strcmp(tag, "BGND") == 0) Background_LoadChunk(reader);
    }
    Sprite_CheckFrameEntries(GameData.image, GameData.size);
    Sprite_InitTextures();
    Background_InitTextures();
}

void FreeAssets()
{
    Background_FreeAll();
    Sprite_FreeAll();
    GameData_Free();
    NewRuntime = false;
}

// The running room with N instances of the sprite on one instance layer.
class Room {
public:
    explicit Room(const std::vector<QuadPlace>& places)
    {
        room_.width = Width;
        room_.height = Height;
        room_.showColour = true;
        CurrentRoom = &room_;
        RoomDrawPasses_Install();
        RoomLayer* layer = LayerCreate(&room_, 0, "Instances");
        int32_t id = InstanceIdBase + 1;
        for (const QuadPlace& place : places) {
            auto* instance = new CInstance(place.x, place.y, id++, 0, false);
            instance->spriteIndex = 0;
            instance->flags |= InstanceFlag_Visible | InstanceFlag_SimpleDraw;
            LayerAddInstance(&room_, layer, instance);
            instances_.push_back(instance);
        }
    }

    ~Room()
    {
        room_.FreeLayers();
        CurrentRoom = nullptr;
        for (CInstance* instance : instances_) instance->Free(false);
    }

    Room(const Room&) = delete;
    Room& operator=(const Room&) = delete;

private:
    CRoom room_;
    std::vector<CInstance*> instances_;
};

template <typename DrawAll>
void RunFrames(benchmark::State& state, DrawAll drawAll)
{
    const auto frame = [&] {
        GR_BeginFrame();
        drawAll();
        VertexBuilder_Flush();
        MemoryManager_Free(GR_ReadBackBufferPixels(0, 0, 1, 1));
        GR_EndFrame(false);
    };
    for (int i = 0; i < 10; ++i) frame();
    for (auto _ : state) frame();
    state.counters["sprites_per_16.7ms"] =
        benchmark::Counter(double(state.range(0)) * FrameSeconds, benchmark::Counter::kIsIterationInvariantRate);
}

void RoomDrawSprites(benchmark::State& state)
{
    const Frame frame(true);
    if (!frame.Ready()) return state.SkipWithError("no OpenGL device");
    LoadAssets();
    {
        const Room room(Places(state.range(0)));
        RunFrames(state, [] { Draw_Frame(); });
    }
    FreeAssets();
}

void BatchSprites(benchmark::State& state)
{
    const Frame frame(true);
    if (!frame.Ready()) return state.SkipWithError("no OpenGL device");
    LoadAssets();
    const std::vector<QuadPlace> places = Places(state.range(0));
    TexturePageEntry* entry = Sprite_GetByIndex(0)->entries[0];
    RunFrames(state, [&] {
        GR_Clear(0xFF000000u, 1.0f, 0, ClearFlag_Colour);
        for (const QuadPlace& place : places) GR_TPE_DrawSimple(entry, place.x, place.y);
    });
    FreeAssets();
}

void BareSprites(benchmark::State& state)
{
    const Frame frame(true);
    if (!frame.Ready()) return state.SkipWithError("no OpenGL device");
    const std::vector<QuadPlace> places = Places(state.range(0));
    const BareQuads quads(state.range(0), Side, Side, OpaqueImage(), false, Width, Height);
    RunFrames(state, [&] {
        GR_Clear(0xFF000000u, 1.0f, 0, ClearFlag_Colour);
        VertexBuilder_Flush();
        quads.Draw(places);
    });
}

// The layer walk and the sprite draws without a GPU: nanoseconds per instance.
void RoomDrawCpu(benchmark::State& state)
{
    const Frame frame(false);
    if (!frame.Ready()) return state.SkipWithError("no recording device");
    LoadAssets();
    {
        const Room room(Places(state.range(0)));
        for (auto _ : state) {
            GR_BeginFrame();
            Draw_Frame();
            GR_EndFrame(false);
        }
        state.counters["ns_per_instance"] = benchmark::Counter(double(state.range(0)),
            benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    }
    FreeAssets();
}

// A 16 x 16-tile map covering a 1280 x 720 view: 80 x 45 cells.
void TilemapCells(benchmark::State& state)
{
    const Frame frame(true);
    if (!frame.Ready()) return state.SkipWithError("no OpenGL device");
    LoadAssets();
    std::vector<uint32_t> cells(80 * 45, 1);
    LayerTilemapElement map;
    map.tileset = 0;
    map.width = 80;
    map.height = 45;
    map.cells = cells.data();
    const ViewCullRect view{0, 0, 1280, 720};
    GR_SetView2D(0, 0, 1280, 720, 0);
    for (auto _ : state) {
        DrawTilemapElement(view, nullptr, map, 0, 0, 0);
        VertexBuilder_Flush();
        MemoryManager_Free(GR_ReadBackBufferPixels(0, 0, 1, 1));
    }
    state.counters["cells_per_16.7ms"] =
        benchmark::Counter(double(cells.size()) * FrameSeconds, benchmark::Counter::kIsIterationInvariantRate);
    FreeAssets();
}

void Workloads(benchmark::internal::Benchmark* benchmark)
{
    benchmark->ArgName("sprites")->Arg(2000)->Arg(10000)->Iterations(100)->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(RoomDrawSprites)->Apply(Workloads);
BENCHMARK(BatchSprites)->Apply(Workloads);
BENCHMARK(BareSprites)->Apply(Workloads);
BENCHMARK(RoomDrawCpu)->ArgName("instances")->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(TilemapCells)->Iterations(100)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
