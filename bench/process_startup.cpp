// The runner's whole-process start-up as a player meets it: `zorove` started as a process on the
// game's own data file, headless under SDL's offscreen driver and without audio, until its first
// frame stands read back for presenting, against a floor of our own (bench/support/first_present.cpp:
// SDL2, an OpenGL 3.3 core context in a window of the game's size, one shader, one frame drawn,
// read back and presented). The runner's frame capture (ZOROVE_CAPTURE_FRAME) writes frame 1 into a
// FIFO and the floor writes its frame into another; a run ends when the first bytes arrive.
// Both programs start in paired rounds, one of each a round, so the two medians and the ratio
// come from the same minutes (goal: the runner at most 1.5x the floor).
#include "platform/system/child_process.h"
#include "support/paired_counters.h"
#include "tests/temp_folder.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Start-up on this kind of machine swings by a third from one process to the next: the medians need
// many runs to settle.
constexpr int kRuns = 31;
// The game's window (game/assets/header.txt), which the floor opens too.
constexpr const char* kWindowWidth = "688";
constexpr const char* kWindowHeight = "387";
constexpr int kGiveUpMilliseconds = 60000;

// Waits for the first bytes in the FIFO `reader` or for the child's end, whichever comes first;
// true on bytes.
bool FirstBytesArrive(int reader, ChildProcess& child)
{
    const Clock::time_point giveUp = Clock::now() + std::chrono::milliseconds(kGiveUpMilliseconds);
    while (Clock::now() < giveUp) {
        pollfd wait{reader, POLLIN, 0};
        if (poll(&wait, 1, 5) > 0 && (wait.revents & POLLIN)) return true;
        if (ChildProcess_Poll(child)) return false;
    }
    return false;
}

// Seconds from the start of `arguments` to the first bytes written into the FIFO `marker`; a
// negative figure when they never came. The child is ended and reaped before this returns.
double SecondsToFirstFrame(const std::vector<std::string>& arguments, const std::filesystem::path& marker)
{
    std::filesystem::remove(marker);
    if (mkfifo(marker.c_str(), 0600) != 0) return -1;
    // Opened before the child so its writer never blocks; closed before the child is ended, so a
    // writer blocked on a full FIFO gets a broken pipe instead of waiting for a reader.
    const int reader = open(marker.c_str(), O_RDONLY | O_NONBLOCK);
    if (reader < 0) return -1;
    ChildProcess child;
    const Clock::time_point start = Clock::now();
    double seconds = -1;
    if (ChildProcess_Start(child, arguments, false)) {
        if (FirstBytesArrive(reader, child)) seconds = std::chrono::duration<double>(Clock::now() - start).count();
        close(reader);
        ChildProcess_Terminate(child);
        while (!ChildProcess_Poll(child)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    } else {
        close(reader);
    }
    return seconds;
}

void RunnerAgainstFloor(benchmark::State& state)
{
    // The FIFOs and the runner's save data.
    const TempFolder folder("process_startup");
    const std::filesystem::path runnerMarker = folder / "runner_frame", floorMarker = folder / "floor_frame";
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("XDG_DATA_HOME", folder.c_str(), 1);
    setenv("ZOROVE_CAPTURE_FRAME", ("1:" + runnerMarker.string()).c_str(), 1);
    const std::vector<std::string> runner = {ZOROVE_EXECUTABLE, "-game", ZOROVE_GAME_DATA, "-noaudio"};
    const std::vector<std::string> floor = {ZOROVE_FIRST_PRESENT, kWindowWidth, kWindowHeight, floorMarker.string()};
    bool failed = false;
    // A process is one item whatever its count: each round starts one of each.
    const auto starts = [&failed](const std::vector<std::string>& arguments, const std::filesystem::path& marker) {
        return [&failed, &arguments, &marker](int64_t) {
            const double seconds = SecondsToFirstFrame(arguments, marker);
            failed = failed || seconds < 0;
            return seconds < 0 ? 1.0 : seconds;
        };
    };
    const PairedTimes times = PairedRoundsOf(state, starts(runner, runnerMarker), starts(floor, floorMarker), kRuns);
    if (failed) return state.SkipWithError("the runner or the floor drew no first frame");
    ReportSideTime(state, "runner_ms", times.a, 1000);
    ReportSideTime(state, "floor_ms", times.b, 1000);
    ReportSpread(state, "ratio", RatioSpread(times.a, times.b));
}
BENCHMARK(RunnerAgainstFloor)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
