// The runner's start-up on the game's own data file: RunnerMain in-process on the real data.win,
// its frame phase wrapped to end the run after the first frame, timed from entry to the end of
// that frame (goal: at most 100 ms); and the same for the builder's minimal game, for scale.
#include "core/code/game_link.h"
#include "core/runtime/message_pump.h"
#include "datafile/game.h"
#include "datafile/writer.h"
#include "game/link/game_link.h"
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

Clock::time_point firstFrameEnd;

void FirstFrameOnly()
{
    MainLoopPass();
    firstFrameEnd = Clock::now();
    PostQuitToMainWindow();
    PumpMessages();
}

// Seconds from the runner's entry to the end of the first frame of the game in `dataFile`.
double StartUpSeconds(const std::string& dataFile, GameLinkFillFn fill)
{
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    GameLink_SetFill(fill);
    RunnerPhases phases = StartupPhases;
    phases.runFrame = FirstFrameOnly;
    std::vector<std::string> arguments = {"zorove", "-game", dataFile, "-noaudio"};
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    const Clock::time_point entry = Clock::now();
    RunnerMain(int(argv.size()), argv.data(), phases);
    return std::chrono::duration<double>(firstFrameEnd - entry).count();
}

void Report(benchmark::State& state, const std::string& dataFile, GameLinkFillFn fill)
{
    for (auto _ : state) state.SetIterationTime(StartUpSeconds(dataFile, fill));
}

void RealGame(benchmark::State& state)
{
    Report(state, ZOROVE_GAME_DATA, Game_FillLink);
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
