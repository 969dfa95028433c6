// The real executable, started from its build folder the way scripts/play starts it, under SDL's
// offscreen driver: the tests that run the game as a player would. The includer's program defines
// ZOROVE_EXECUTABLE.
#pragma once

#include "spawned_process.h"
#include "temp_folder.h"

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

inline std::string ReadExecutableOutput(const std::filesystem::path& path)
{
    std::stringstream text;
    text << std::ifstream(path).rdbuf();
    return text.str();
}

// How long the executable may take to start and draw its first frames before a run counts as hung:
// a sanitized runner on a loaded machine takes well over 30 s.
constexpr std::chrono::seconds kStartUpLimit(180);

// How long a run that plays `frames` frames may take before it counts as hung. On the stepped frame
// clock the executable plays as fast as the machine lets it, which for a sanitized build on a
// loaded machine is still several times slower than the game's 60 frames a second; a run ends as
// soon as its line shows, so the limit is generous: ten times the play time at 60 frames a second,
// on top of the start-up's.
inline std::chrono::seconds PlaybackLimit(int32_t frames)
{
    return kStartUpLimit + std::chrono::seconds(frames / 6);
}

struct ExecutableRun {
    std::string output;
    int status = -1;
    bool sawLine = false;
};

// Starts the real executable from its build folder without "-game", the way scripts/play does,
// under SDL's offscreen driver on the stepped frame clock with `environment` added and `arguments`
// given; waits for `line` in its output (at most `limit`), lets it run a little longer and ends it
// with SIGTERM. The limit only ends a run that hangs.
inline ExecutableRun RunExecutableUntil(const std::string& line, const std::vector<std::pair<std::string, std::string>>& environment,
                                 const std::vector<std::string>& arguments = {}, std::chrono::seconds limit = kStartUpLimit)
{
    const TempFolder folder("real_game");
    const std::filesystem::path output = folder / "output.txt";
    // The game's saves go to a data home of the run's own, never the user's.
    const std::filesystem::path dataHome = folder / "data";
    std::filesystem::create_directories(dataHome);
    std::vector<std::pair<std::string, std::string>> set{
        {"SDL_VIDEODRIVER", "offscreen"}, {"XDG_DATA_HOME", dataHome.string()}, {"ZOROVE_STEPPED_CLOCK", "1"}};
    set.insert(set.end(), environment.begin(), environment.end());
    const char* asan = getenv("ASAN_OPTIONS");
    set.emplace_back("ASAN_OPTIONS", std::string(asan != nullptr ? asan : "") + ":detect_leaks=0");
    std::vector<std::string> all{ZOROVE_EXECUTABLE};
    all.insert(all.end(), arguments.begin(), arguments.end());
    const int fd = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const pid_t child = SpawnProcess({.arguments = all,
                                      .environment = ChangedEnvironment({}, set),
                                      .folder = std::filesystem::current_path(),
                                      .descriptors = {{1, fd}, {2, fd}},
                                      .pending = {}});
    close(fd);
    ExecutableRun run;
    if (child <= 0) return run;
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end && !run.sawLine) {
        run.sawLine = ReadExecutableOutput(output).find(line) != std::string::npos;
        if (!run.sawLine && waitpid(child, &run.status, WNOHANG) == child) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (run.sawLine) std::this_thread::sleep_for(std::chrono::milliseconds(300));
    kill(child, SIGTERM);
    if (!WaitForChild(child, run.status, limit)) {
        kill(child, SIGKILL);
        waitpid(child, &run.status, 0);
    }
    run.output = ReadExecutableOutput(output);
    return run;
}

