// A bunnymark through the real sprite path and the real frame, against two loops in the same
// program: a minimal one over the device layer, so the ratio shows the runner's own overhead
// whatever else the machine is doing, and a straight OpenGL one on a context of its own drawing
// into the window, so the bare loop's ratio to it shows what the device layer costs (in
// `Sustained` also drawing into a texture it copies into the window, as the runner's frame goes,
// which shows what that copy costs by itself). SDL's
// offscreen driver, an 800 x 600 window, one 26 x 37 opaque frame of a builder-made sprite on a
// texture page, default render states, N sprites bouncing in [0, 774] x [0, 563]; vertical sync
// and pacing off; linear and point sampling. The runner's and the bare loop's frames begin and end
// the same way (clear, then copy to the back buffer and present), so they differ only in how the
// quads reach the device; the straight loop clears the window, draws and presents. The loops draw
// frames in turn on one window, so a change in the machine's load falls on all alike: `Bunnymark`
// times 30 frames of warm-up, then 300 frames of each loop (one iteration draws one of each, each
// loop first in every third iteration) and reports each loop's median ms per frame, wall and
// main-thread CPU, and the medians and quartiles of the per-iteration ratios; with copy 0 the
// runner and the bare loop present without the copy to the back buffer, as loops drawing straight
// into the back buffer pay for none, and `BackBufferCopy` pairs the runner's frames with and
// without the copy; `LargestN` searches, for the runner and the bare loop side by side, the
// largest N whose frame fits 16.7 ms; `RunnerCpu` draws the runner's frames on the recording
// device, which leaves only the runner's own work.
#include "frame_cost.h"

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
#include "gfx/state/d3d_state.h"
#include "gfx/state/render_state_manager.h"
#include "gfx/textures/texture_page_chunk.h"
#include "gfx/textures/render_target_stack.h"
#include "gfx/textures/texture_table.h"
#include "platform/window/sdl_gl_window.h"
#include "shell/datafile/game_data_passes.h"
#include "sprites/table/sprite_chunks.h"
#include "sprites/table/sprite_table.h"

#include "support/bare_quads.h"
#include "support/offscreen_frame.h"
#include "support/straight_quads.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <ctime>
#include <optional>
#include <random>
#include <vector>

namespace {

constexpr int32_t Width = 800, Height = 600;
constexpr int32_t FrameWidth = 26, FrameHeight = 37;
constexpr int WarmUpFrames = 30;
constexpr int MeasuredFrames = 300;
constexpr double FrameBudgetMs = 1000.0 / 60.0;
// The search's range and resolution in sprites, and the frames it times for each candidate.
constexpr int64_t MostSprites = 40960;
constexpr int64_t SearchResolution = 256;
constexpr int SettleFrames = 5;
constexpr int SearchFrames = 20;
// The frames of one run of `Sustained`, and its runs of each loop.
constexpr int RunFrames = 30;
constexpr int SustainedRuns = 10;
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
// On OpenGL, or on the recording device, where only the runner's own work is left.
class Frame : public OffscreenFrame {
public:
    explicit Frame(bool interpolate, bool openGl = true)
        : OffscreenFrame("sprites benchmark", Width, Height, openGl, interpolate ? GR_InitFlag_Interpolate : 0)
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
        if (std::strcmp(tag, "TPAG") == 0) TexturePageEntry_LoadChunk(reader);
        if (std::strcmp(tag, "TXTR") == 0) TexturePage_LoadChunk(reader);
        if (std::strcmp(tag, "SPRT") == 0) Sprite_LoadChunk(reader);
    }
    Sprite_CheckFrameEntries(GameData.image, GameData.size);
    Sprite_InitTextures();
    return Sprite_GetByIndex(0);
}

// The three loops on one window: the runner's sprite through the batch and the bare loop on the
// device, and the straight loop on its own context, with room for MostSprites quads.
class Contest {
public:
    explicit Contest(bool interpolate) : frame_(interpolate)
    {
        if (!frame_.Ready()) return;
        sprite_ = LoadSprite();
        bare_.emplace(MostSprites, FrameWidth, FrameHeight, OpaqueFrame(), interpolate, Width, Height);
        straight_.emplace(frame_.Window(), MostSprites, FrameWidth, FrameHeight, OpaqueFrame(), interpolate, Width, Height);
        copied_.emplace(frame_.Window(), MostSprites, FrameWidth, FrameHeight, OpaqueFrame(), interpolate, Width, Height,
            StraightTarget::CopiedTexture);
    }

    ~Contest()
    {
        if (sprite_ == nullptr) return;
        copied_.reset();
        straight_.reset();
        bare_.reset();
        GameData_Free();
        NewRuntime = false;
    }

    Contest(const Contest&) = delete;
    Contest& operator=(const Contest&) = delete;

    bool Ready() const { return sprite_ != nullptr && straight_->Ready() && copied_->Ready(); }

    // The bare loop binds its own state objects behind the state block's back, so the runner's
    // frame binds them again; the first stage keeps its sampler when the sprite's texture replaces
    // the white one, as in every frame, and binds it again at the first draw.
    FrameCost RunnerFrame(std::vector<Bunny>& bunnies, bool copy = true) const
    {
        return Timed(bunnies, copy, [&] {
            D3DState_MarkDirty(D3DDirty_Blend | D3DDirty_DepthStencil | D3DDirty_Rasterizer);
            for (const Bunny& b : bunnies) sprite_->Draw(0, b.x, b.y, 1, 1, 0, 0xFFFFFF, 1);
        });
    }

    FrameCost BareFrame(std::vector<Bunny>& bunnies, bool copy = true) const
    {
        return Timed(bunnies, copy, [&] {
            VertexBuilder_Flush();
            bare_->Draw(bunnies);
        });
    }

    // The context switches lie outside the time: the other loops' frames pay for none.
    FrameCost StraightFrame(std::vector<Bunny>& bunnies, StraightTarget target = StraightTarget::Window) const
    {
        const StraightQuads& straight = Straight(target);
        const StraightQuads::Current current(straight);
        const double wall = WallMs(), cpu = ThreadCpuMs();
        Move(bunnies);
        straight.Frame(bunnies, true);
        return {WallMs() - wall, ThreadCpuMs() - cpu};
    }

    // RunFrames frames of each loop with nothing waiting between them but what the loop's own frame
    // waits for: llvmpipe's threads fill one frame while the main thread writes the next. The run
    // ends with a one-pixel read-back that waits for its last frame. The cost of a frame: the run's
    // over RunFrames.
    FrameCost RunnerRun(std::vector<Bunny>& bunnies) const
    {
        return Run([&] {
            for (int i = 0; i < RunFrames; ++i) RunnerFrame(bunnies);
            MemoryManager_Free(GR_ReadBackBufferPixels(0, 0, 1, 1));
        });
    }

    FrameCost BareRun(std::vector<Bunny>& bunnies) const
    {
        return Run([&] {
            for (int i = 0; i < RunFrames; ++i) BareFrame(bunnies);
            MemoryManager_Free(GR_ReadBackBufferPixels(0, 0, 1, 1));
        });
    }

    FrameCost StraightRun(std::vector<Bunny>& bunnies, StraightTarget target = StraightTarget::Window) const
    {
        const StraightQuads& straight = Straight(target);
        const StraightQuads::Current current(straight);
        return Run([&] {
            for (int i = 0; i < RunFrames; ++i) Move(bunnies), straight.Frame(bunnies, false);
            straight.RedAt(0, 0);
        });
    }

    bool StraightShows(const std::vector<Bunny>& bunnies, StraightTarget target = StraightTarget::Window) const
    {
        const StraightQuads& straight = Straight(target);
        const StraightQuads::Current current(straight);
        straight.Frame(bunnies, true);
        const Bunny& first = bunnies.front();
        return straight.RedAt(int32_t(first.x) + FrameWidth / 2, int32_t(first.y) + FrameHeight / 2) != 0;
    }

    // A loop that drew nothing would measure nothing: the first sprite's centre must show it in
    // the frame just drawn.
    static bool Shows(const std::vector<Bunny>& bunnies)
    {
        const Bunny& first = bunnies.front();
        uint32_t* pixel = GR_ReadBackBufferPixels(int32_t(first.x) + FrameWidth / 2, int32_t(first.y) + FrameHeight / 2, 1, 1);
        const bool shown = pixel != nullptr && (*pixel & 0xFF0000u) != 0;
        MemoryManager_Free(pixel);
        return shown;
    }

private:
    const StraightQuads& Straight(StraightTarget target) const
    {
        return target == StraightTarget::Window ? *straight_ : *copied_;
    }

    template <typename Frames>
    static FrameCost Run(Frames frames)
    {
        const double wall = WallMs(), cpu = ThreadCpuMs();
        frames();
        return {(WallMs() - wall) / RunFrames, (ThreadCpuMs() - cpu) / RunFrames};
    }

    // Without the copy the swap chain presents a back buffer nothing drew into, as a loop drawing
    // straight into it would, at the cost of the copy less. The copy waits for the frame's drawing;
    // without it a one-pixel read-back waits instead, or the drawing would be timed in whichever
    // later frame first waited for it.
    template <typename DrawAll>
    static FrameCost Timed(std::vector<Bunny>& bunnies, bool copy, DrawAll drawAll)
    {
        const double wall = WallMs(), cpu = ThreadCpuMs();
        Move(bunnies);
        GR_BeginFrame();
        GR_Clear(Black, 1.0f, 0, ClearFlag_Colour);
        drawAll();
        GR_EndFrame(copy);
        if (!copy) {
            MemoryManager_Free(GR_ReadBackBufferPixels(0, 0, 1, 1));
            g_SwapChain->Present(0);
        }
        return {WallMs() - wall, ThreadCpuMs() - cpu};
    }

    Frame frame_;
    CSprite* sprite_ = nullptr;
    std::optional<BareQuads> bare_;
    std::optional<StraightQuads> straight_, copied_;
};

// The frames of N loops drawn in turn, each loop first in every Nth turn, so that a change in the
// machine's load falls on all alike; each figure is a median over the turns.
template <size_t N>
class FrameTurns {
public:
    explicit FrameTurns(const std::array<const char*, N>& names) : names_(names) {}

    void Draw(const std::array<std::function<FrameCost()>, N>& loops)
    {
        const size_t first = turns_ % N;
        for (size_t i = 0; i < N; ++i) {
            const size_t loop = (first + i) % N;
            const FrameCost cost = loops[loop]();
            wallMs_[loop].push_back(cost.wallMs), cpuMs_[loop].push_back(cost.cpuMs);
        }
        ++turns_;
    }

    // <name>_ms and <name>_cpu_ms per frame for each loop.
    void ReportTimes(benchmark::State& state) const
    {
        for (size_t loop = 0; loop < N; ++loop) {
            ReportSideTime(state, std::string(names_[loop]) + "_ms", wallMs_[loop], 1);
            ReportSideTime(state, std::string(names_[loop]) + "_cpu_ms", cpuMs_[loop], 1);
        }
    }

    // The per-turn ratio of loop `over`'s wall time (or main-thread CPU time) to loop `under`'s,
    // with its quartiles.
    void ReportRatio(benchmark::State& state, const char* name, size_t over, size_t under, bool cpu = false) const
    {
        const auto& times = cpu ? cpuMs_ : wallMs_;
        ReportSpread(state, name, RatioSpread(times[over], times[under]));
    }

private:
    std::array<const char*, N> names_;
    size_t turns_ = 0;
    std::array<std::vector<double>, N> wallMs_, cpuMs_;
};

// The loops' places in the turns.
enum Loop : size_t { Runner, Bare, Straight, StraightCopied };

// runner over bare as wall_ratio and cpu_ratio, runner over straight as of_straight and
// of_straight_cpu, bare over straight as bare_of_straight.
template <size_t N>
void ReportAgainstStraight(benchmark::State& state, const FrameTurns<N>& turns)
{
    turns.ReportTimes(state);
    turns.ReportRatio(state, "wall_ratio", Runner, Bare);
    turns.ReportRatio(state, "cpu_ratio", Runner, Bare, true);
    turns.ReportRatio(state, "of_straight", Runner, Straight);
    turns.ReportRatio(state, "of_straight_cpu", Runner, Straight, true);
    turns.ReportRatio(state, "bare_of_straight", Bare, Straight);
}

void Bunnymark(benchmark::State& state)
{
    const Contest contest(state.range(1) != 0);
    if (!contest.Ready()) return state.SkipWithError("no OpenGL device");
    const bool copy = state.range(2) != 0;
    std::vector<Bunny> runner = Bunnies(state.range(0)), bare = Bunnies(state.range(0)), straight = Bunnies(state.range(0));
    for (int i = 0; i < WarmUpFrames; ++i)
        contest.RunnerFrame(runner, copy), contest.BareFrame(bare, copy), contest.StraightFrame(straight);
    FrameTurns<3> turns({"runner", "bare", "straight"});
    for (auto _ : state) {
        turns.Draw({[&] { return contest.RunnerFrame(runner, copy); }, [&] { return contest.BareFrame(bare, copy); },
            [&] { return contest.StraightFrame(straight); }});
    }
    if (!contest.StraightShows(straight) || (contest.BareFrame(bare, copy), !Contest::Shows(bare)) ||
        (contest.RunnerFrame(runner, copy), !Contest::Shows(runner)))
        return state.SkipWithError("the frame shows no sprite");
    ReportAgainstStraight(state, turns);
}

// The loops as a game loop runs them, each frame following the last without a wait, the way the
// framework's bunnymark is timed: runs of RunFrames frames of each loop in turn, the figures per
// frame as in `Bunnymark` (linear sampling, the runner's and the bare loop's frames with the copy).
// A fourth loop, the straight one drawing into a texture it then copies into the window, gives the
// runner's frame its like: straight_copied_ms, of_straight_copied (runner over it) and
// copied_of_straight (it over the straight loop: what copying a drawn frame costs by itself).
void Sustained(benchmark::State& state)
{
    const Contest contest(true);
    if (!contest.Ready()) return state.SkipWithError("no OpenGL device");
    std::vector<Bunny> runner = Bunnies(state.range(0)), bare = Bunnies(state.range(0)), straight = Bunnies(state.range(0)),
                       copied = Bunnies(state.range(0));
    contest.RunnerRun(runner), contest.BareRun(bare), contest.StraightRun(straight);
    contest.StraightRun(copied, StraightTarget::CopiedTexture);
    FrameTurns<4> turns({"runner", "bare", "straight", "straight_copied"});
    for (auto _ : state) {
        turns.Draw({[&] { return contest.RunnerRun(runner); }, [&] { return contest.BareRun(bare); },
            [&] { return contest.StraightRun(straight); },
            [&] { return contest.StraightRun(copied, StraightTarget::CopiedTexture); }});
    }
    if (!contest.StraightShows(straight) || !contest.StraightShows(copied, StraightTarget::CopiedTexture) ||
        (contest.BareFrame(bare, false), !Contest::Shows(bare)) || (contest.RunnerFrame(runner, false), !Contest::Shows(runner)))
        return state.SkipWithError("the frame shows no sprite");
    ReportAgainstStraight(state, turns);
    turns.ReportRatio(state, "of_straight_copied", Runner, StraightCopied);
    turns.ReportRatio(state, "copied_of_straight", StraightCopied, Straight);
}

// What the copy to the back buffer costs a frame: the runner's frames with the copy paired with
// its frames without it, "copied_ms" against "uncopied_ms".
void BackBufferCopy(benchmark::State& state)
{
    const Contest contest(true);
    if (!contest.Ready()) return state.SkipWithError("no OpenGL device");
    std::vector<Bunny> copied = Bunnies(state.range(0)), uncopied = Bunnies(state.range(0));
    for (int i = 0; i < WarmUpFrames; ++i) contest.RunnerFrame(copied, true), contest.RunnerFrame(uncopied, false);
    FramePairs pairs;
    for (auto _ : state)
        pairs.Draw([&] { return contest.RunnerFrame(copied, true); }, [&] { return contest.RunnerFrame(uncopied, false); });
    pairs.Report(state, "copied", "uncopied");
}

// The largest N in (low, high] known to fit: low fits (0 trivially), high does not (or is the
// most the search tries).
struct Bounds {
    int64_t low = 0, high = MostSprites;
    int64_t Next() const { return high - low <= SearchResolution ? high : (low + high + 1) / 2; }
    bool Done() const { return high - low <= SearchResolution; }
    void Learn(int64_t n, bool fits) { (fits ? low : high) = n; }
};

// Each step times both loops' candidates in alternate frames; the median frame decides, so a
// moment of load elsewhere moves no bound.
void LargestN(benchmark::State& state)
{
    const Contest contest(state.range(0) != 0);
    if (!contest.Ready()) return state.SkipWithError("no OpenGL device");
    Bounds runnerBounds, bareBounds;
    for (auto _ : state) {
        runnerBounds = bareBounds = {};
        while (!runnerBounds.Done() || !bareBounds.Done()) {
            const int64_t runnerN = runnerBounds.Next(), bareN = bareBounds.Next();
            std::vector<Bunny> runner = Bunnies(runnerN), bare = Bunnies(bareN);
            std::vector<double> runnerMs, bareMs;
            for (int i = 0; i < SettleFrames + SearchFrames; ++i) {
                const double r = contest.RunnerFrame(runner).wallMs, b = contest.BareFrame(bare).wallMs;
                if (i >= SettleFrames) runnerMs.push_back(r), bareMs.push_back(b);
            }
            if (!runnerBounds.Done()) runnerBounds.Learn(runnerN, SpreadOf(runnerMs).median <= FrameBudgetMs);
            if (!bareBounds.Done()) bareBounds.Learn(bareN, SpreadOf(bareMs).median <= FrameBudgetMs);
        }
    }
    state.counters["runner_sprites"] = double(runnerBounds.low);
    state.counters["bare_sprites"] = double(bareBounds.low);
    state.counters["of_bare"] = bareBounds.low > 0 ? double(runnerBounds.low) / double(bareBounds.low) : 0.0;
}

// The runner's own share of the bunnymark, without the GPU's: the same frames on the recording
// device, in nanoseconds per sprite.
void RunnerCpu(benchmark::State& state)
{
    const Frame frame(true, false);
    if (!frame.Ready()) return state.SkipWithError("no recording device");
    CSprite* sprite = LoadSprite();
    std::vector<Bunny> bunnies = Bunnies(state.range(0));
    for (auto _ : state) {
        Move(bunnies);
        GR_BeginFrame();
        GR_Clear(Black, 1.0f, 0, ClearFlag_Colour);
        for (const Bunny& b : bunnies) sprite->Draw(0, b.x, b.y, 1, 1, 0, 0xFFFFFF, 1);
        GR_EndFrame(false);
        GpuRecording_ClearLog(GR_D3D_Device);
    }
    state.counters["ns_per_sprite"] = benchmark::Counter(double(state.range(0)),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    GameData_Free();
    NewRuntime = false;
}

BENCHMARK(Bunnymark)
    ->ArgNames({"sprites", "linear", "copy"})
    ->ArgsProduct({{5000, 20000}, {1, 0}, {1, 0}})
    ->Iterations(MeasuredFrames)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(Sustained)
    ->ArgName("sprites")
    ->Arg(5000)
    ->Arg(20000)
    ->Iterations(SustainedRuns)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BackBufferCopy)
    ->ArgName("sprites")
    ->Arg(5000)
    ->Arg(20000)
    ->Iterations(MeasuredFrames)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(LargestN)->ArgName("linear")->Arg(1)->Arg(0)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(RunnerCpu)->ArgName("sprites")->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace
