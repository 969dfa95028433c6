// The runner's start-up on the game's own data file: RunnerMain in-process on the real data.win,
// its frame phase wrapped to end the run after the first frame, timed from entry to the end of
// that frame (goal: at most 100 ms); and the same for the builder's minimal game, for scale. Two
// counters split each run where the main initialisation (window, graphics, data file, game
// preparation) ends: "init_ms" before it, "frame_ms" the first frame with its pacing wait.
#include "core/runtime/message_pump.h"
#include "datafile/game.h"
#include "datafile/writer.h"
#include "game/link/game_link.h"
#include "script/code/game_link.h"
#include "shell/startup/runner_main.h"
#include "shell/startup/startup.h"
#include "shell/window/main_window.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRuns = 5;

Clock::time_point mainInitEnd;
Clock::time_point firstFrameEnd;

void TimedMainInit()
{
    StartupPhases.mainInit();
    mainInitEnd = Clock::now();
}

void FirstFrameOnly()
{
    MainLoopPass();
    firstFrameEnd = Clock::now();
    PostQuitToMainWindow();
    PumpMessages();
}

struct StartUp {
    double initSeconds;  // entry to the end of the main initialisation
    double totalSeconds;  // entry to the end of the first frame
};

// The start-up of the game in `dataFile`, from the runner's entry.
StartUp StartUpTimes(const std::string& dataFile, GameLinkFillFn fill)
{
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    GameLink_SetFill(fill);
    RunnerPhases phases = StartupPhases;
    phases.mainInit = TimedMainInit;
    phases.runFrame = FirstFrameOnly;
    std::vector<std::string> arguments = {"zorove", "-game", dataFile, "-noaudio"};
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    const Clock::time_point entry = Clock::now();
    RunnerMain(int(argv.size()), argv.data(), phases);
    return {std::chrono::duration<double>(mainInitEnd - entry).count(),
            std::chrono::duration<double>(firstFrameEnd - entry).count()};
}

void Report(benchmark::State& state, const std::string& dataFile, GameLinkFillFn fill)
{
    double init = 0, frame = 0;
    for (auto _ : state) {
        const StartUp times = StartUpTimes(dataFile, fill);
        init += times.initSeconds;
        frame += times.totalSeconds - times.initSeconds;
        state.SetIterationTime(times.totalSeconds);
    }
    state.counters["init_ms"] = 1000 * init / double(state.iterations());
    state.counters["frame_ms"] = 1000 * frame / double(state.iterations());
}

void RealGame(benchmark::State& state)
{
    Report(state, ZOROVE_GAME_DATA, GameLink_Fill);
}
BENCHMARK(RealGame)->Iterations(kRuns)->UseManualTime()->Unit(benchmark::kMillisecond);

void MinimalGame(benchmark::State& state)
{
    const std::filesystem::path file = std::filesystem::temp_directory_path() / "zorove_bench_minimal.win";
    const std::vector<uint8_t> image = datafile::WriteDataFile(datafile::MinimalGame());
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
    Report(state, file.string(), nullptr);
    std::filesystem::remove(file);
}
BENCHMARK(MinimalGame)->Iterations(kRuns)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
