// Vector sprites: one builder-made sprite of N solid 32-sided polygons 40 pixels across (32
// vertices, 30 triangles and one placement each) laid on a grid, drawn by CSprite::DrawVector
// each frame (a clear, the draw at scale 1, the end of the frame), without and with fringes (32
// fringe edges, 64 more triangles a shape). The baseline in the same program is the same
// triangles with the same positions and colours written once into a frozen script vertex buffer
// of a position-and-colour format (16 bytes a vertex, as the renderer's untextured vertices) and
// submitted each frame. On OpenGL under SDL's offscreen driver it prints ms per frame, wall and
// main-thread CPU, for both and their ratios; on the recording device, the renderer's own ns per
// triangle.
#include "bench_device.h"
#include "frame_cost.h"

#include "datafile/vector_sprite.h"

#include "core/builtins/builtin_function_table.h"
#include "core/memory/memory_manager.h"
#include "gfx/batch/render_target_clear.h"
#include "gfx/device/game_window.h"
#include "gfx/state/draw_state.h"
#include "gfx/state/vertex_buffer_builtins.h"
#include "gfx/state/vertex_buffers.h"
#include "gfx/state/vertex_format.h"
#include "sprites/table/sprite.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <ctime>
#include <vector>

namespace {

constexpr uint32_t TargetSize = 800;
constexpr int Sides = 32;
constexpr float Radius = 20;
constexpr float Twips = 20;
constexpr uint32_t Colour = 0xFF3080E0u;
constexpr int Frames = 20;

struct Point {
    float x, y;
};

// The polygon's centre in pixels for shape k: a grid of 40-pixel cells over the target.
Point Centre(int64_t k)
{
    const int64_t columns = TargetSize / 40;
    return {float(k % columns) * 40 + 20, float((k / columns) % (TargetSize / 40)) * 40 + 20};
}

Point Corner(int i)
{
    const double a = 2 * 3.141592653589793 * i / Sides;
    return {float(std::cos(a)) * Radius, float(std::sin(a)) * Radius};
}

datafile::VectorSprite Polygons(int64_t n, bool fringes)
{
    datafile::VectorSubshapeShape polygon;
    for (int i = 0; i < Sides; ++i) {
        const Point p = Corner(i);
        polygon.fillVertices.push_back({p.x * Twips, p.y * Twips});
        if (fringes) polygon.fillFringeOffsets.push_back({p.x / Radius, p.y / Radius});
        if (fringes) polygon.fillFringeEdges.push_back({uint32_t(i), uint32_t((i + 1) % Sides)});
    }
    for (uint32_t i = 1; i + 1 < Sides; ++i) polygon.fillTriangles.push_back({0, i, i + 1});
    datafile::VectorSprite sprite;
    sprite.version = 6;
    sprite.bounds = {0, TargetSize * Twips, 0, TargetSize * Twips};
    datafile::VectorFrameShape frame{{0, TargetSize * Twips, 0, TargetSize * Twips}, {}};
    for (int64_t k = 0; k < n; ++k) {
        datafile::VectorItemShape item{.characterId = int32_t(k + 1)};
        item.groups = {{{{.type = 1, .colour = Colour}}, {}, {polygon}}};
        sprite.items.push_back(item);
        const Point c = Centre(k);
        frame.placements.push_back({.characterId = int32_t(k + 1), .item = int32_t(k), .depth = int32_t(k + 1),
            .matrix = {1, 0, c.x * Twips, 0, 1, c.y * Twips}});
    }
    sprite.frames = {frame};
    return sprite;
}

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

// The sprite's triangles (without fringes) in a frozen buffer of position (x, y, z) and colour.
struct FrozenPolygons {
    explicit FrozenPolygons(int64_t n)
    {
        auto* f = static_cast<VertexFormat*>(MM_Alloc(sizeof(VertexFormat), true));
        VertexFormat_AddElement(f, VertexType_Float3, VertexUsage_Position, 1);
        VertexFormat_AddElement(f, VertexType_Colour, VertexUsage_Colour, 2);
        format = VertexFormat_Insert(f);
        buffer = VertexBuffer_Create(uint32_t(n * 30 * 3 * 16));
        RValue result = RValue_Real(0);
        RValue args[4] = {RValue_Real(buffer), RValue_Real(format)};
        Builtin("vertex_begin")(result, nullptr, nullptr, 2, args);
        const BuiltinFn position = Builtin("vertex_position_3d"), colour = Builtin("vertex_colour");
        // The renderer's colour: white drawn with the solid colour, each byte times 255 >> 8.
        const double bgr = double(0x80 * 255 >> 8 << 16 | 0x30 * 255 >> 8 << 8 | 0xE0 * 255 >> 8);
        for (int64_t k = 0; k < n; ++k) {
            const Point c = Centre(k);
            for (int t = 1; t + 1 < Sides; ++t) {
                for (int i : {0, t, t + 1}) {
                    const Point p = Corner(i);
                    args[1] = RValue_Real(c.x + p.x), args[2] = RValue_Real(c.y + p.y), args[3] = RValue_Real(0);
                    position(result, nullptr, nullptr, 4, args);
                    args[1] = RValue_Real(bgr), args[2] = RValue_Real(254.0 / 255);
                    colour(result, nullptr, nullptr, 3, args);
                }
            }
        }
        Builtin("vertex_end")(result, nullptr, nullptr, 1, args);
        VertexBuffer_Freeze(VertexBuffer_FromIndex(buffer));
    }

    ~FrozenPolygons()
    {
        VertexBuffer_Delete(buffer);
        VertexFormat_Delete(format);
    }

    void Submit() const
    {
        RValue result = RValue_Real(0);
        RValue args[3] = {RValue_Real(buffer), RValue_Real(PrimitiveKind_TriangleList), RValue_Real(-1)};
        Builtin("vertex_submit")(result, nullptr, nullptr, 3, args);
    }

    int32_t format = -1, buffer = -1;
};


// Fringes are sized by the viewport: the bench device's target.
void LoadPolygons(CSprite& sprite, int64_t n, bool fringes)
{
    GR_CurrentViewport = {0, 0, int32_t(TargetSize), int32_t(TargetSize)};
    const std::vector<uint8_t> payload = datafile::EncodeVectorPayload(Polygons(n, fringes));
    sprite.LoadVectorFile(payload.data(), payload.size(), 0, 0);
}

// Range 0: N; range 1: fringes.
void BM_VectorAgainstFrozen_OpenGL(benchmark::State& state)
{
    BenchDevice device(true, TargetSize);
    if (!device.Ready()) return state.SkipWithError("no OpenGL device");
    const bool fringes = state.range(1) != 0;
    CSprite sprite;
    LoadPolygons(sprite, state.range(0), fringes);
    const FrozenPolygons frozen(state.range(0));
    GR_SwfAAEnabled = fringes;
    FramePairs pairs;
    for (auto _ : state) {
        for (int i = 0; i < Frames; ++i) {
            pairs.Draw([&] { return TimedFrame(device, [&] { sprite.DrawVector(0, 0, 0, 0, 0, 1, 1, 0, 0xFFFFFF, 1); }); },
                       [&] { return TimedFrame(device, [&] { frozen.Submit(); }); });
        }
    }
    GR_SwfAAEnabled = false;
    pairs.Report(state, "vector", "frozen");
}
BENCHMARK(BM_VectorAgainstFrozen_OpenGL)
    ->ArgsProduct({{100, 1000, 5000}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// The renderer's own work: the recording device draws nothing.
void BM_VectorRenderer_Recording(benchmark::State& state)
{
    BenchDevice device(false, TargetSize);
    if (!device.Ready()) return state.SkipWithError("no recording device");
    const bool fringes = state.range(1) != 0;
    CSprite sprite;
    LoadPolygons(sprite, state.range(0), fringes);
    GR_SwfAAEnabled = fringes;
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        sprite.DrawVector(0, 0, 0, 0, 0, 1, 1, 0, 0xFFFFFF, 1);
        VertexBuilder_Flush();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        VertexBuilder_EndFrame();
    }
    GR_SwfAAEnabled = false;
    const double triangles = double(state.iterations()) * double(state.range(0)) * (fringes ? 30 + 64 : 30);
    state.counters["ns_per_triangle"] = seconds * 1e9 / triangles;
}
BENCHMARK(BM_VectorRenderer_Recording)->ArgsProduct({{1000}, {0, 1}})->Unit(benchmark::kMillisecond);

}  // namespace
