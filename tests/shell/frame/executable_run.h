// The real zorove executable as a child process on a game written into a folder of its own: its
// standard output and error go to "out.txt" there, read back while it runs.
#pragma once

#include "datafile/writer.h"
#include "draw/frame/captured_frame.h"

#include "data_file_image.h"
#include "spawned_process.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

class Executable : public testing::Test {
protected:
    void SetUp() override { UseGame(datafile::MinimalGame()); }

    void UseGame(const datafile::Game& game) const
    {
        WriteImageFile(folder / "game.win", datafile::WriteDataFile(game));
    }

    // Starts the executable with its standard output and error in a new "out.txt", the
    // variables of `environment` set and those of `unset` removed (SDL_VIDEODRIVER is offscreen
    // unless removed). The switches in `extra` come first: "-debug" counts only before the game
    // is named.
    pid_t Start(std::vector<std::string> extra, const std::vector<std::pair<std::string, std::string>>& environment = {},
                const std::vector<std::string>& unset = {})
    {
        std::vector<std::string> arguments{executable};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        arguments.insert(arguments.end(), {"-game", (folder / "game.win").string()});
        const std::string out = (folder / "out.txt").string();
        std::filesystem::remove(out);  // so that no wait reads what an earlier run wrote
        // Saves and settings go to the test's folder, never the user's own data folder.
        std::vector<std::pair<std::string, std::string>> set{{"SDL_VIDEODRIVER", "offscreen"},
                                                             {"XDG_DATA_HOME", (folder / "data").string()}};
        const auto put = [&set](const std::string& name, const std::string& value) {
            std::erase_if(set, [&](const auto& earlier) { return earlier.first == name; });
            set.emplace_back(name, value);
        };
        for (const auto& [name, value] : environment) put(name, value);
        for (const std::string& name : unset) std::erase_if(set, [&](const auto& earlier) { return earlier.first == name; });
        // Under the address sanitizer the GL driver's own start-up allocations show up as leaks of
        // a module that was unloaded at exit; the runner's leaks are the in-process tests' job.
        const auto given = std::find_if(set.begin(), set.end(), [](const auto& each) { return each.first == "ASAN_OPTIONS"; });
        const char* inherited = getenv("ASAN_OPTIONS");
        const std::string asan = given != set.end() ? given->second : inherited != nullptr ? inherited : "";
        put("ASAN_OPTIONS", asan + ":detect_leaks=0");
        const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        // A blocked signal waits across the exec until the runner takes it.
        const pid_t child = SpawnProcess({.arguments = arguments,
                                          .environment = ChangedEnvironment(unset, set),
                                          .folder = std::filesystem::current_path(),
                                          .descriptors = {{1, fd}, {2, fd}},
                                          .pending = sigtermBeforeStart ? std::vector<int>{SIGTERM} : std::vector<int>{}});
        close(fd);
        return child;
    }

    std::string Output() const
    {
        std::stringstream text;
        text << std::ifstream(folder / "out.txt").rdbuf();
        return text.str();
    }

    // True once the output holds the text, false when the child ended or 30 seconds passed first.
    bool WaitFor(pid_t child, const std::string& text, int& status)
    {
        for (int i = 0; i < 3000; ++i) {
            if (Output().find(text) != std::string::npos) return true;
            if (waitpid(child, &status, WNOHANG) == child) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    // True once the child ended within `deadline`, its wait status in `status`; a child still
    // running then is killed and reaped, its status that of the kill.
    static bool EndsWithin(pid_t child, int& status, std::chrono::milliseconds deadline)
    {
        if (WaitForChild(child, status, deadline)) return true;
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        return false;
    }

    // Runs the executable with "-headless" to its end and returns its output; `exitCode` is the
    // code it exited with, or -1 when it did not exit normally.
    std::string RunHeadless(int& exitCode)
    {
        exitCode = -1;
        const pid_t child = Start({"-headless"});
        int status = -1;
        if (child <= 0) return Output();
        EndsWithin(child, status, std::chrono::minutes(2));
        if (WIFEXITED(status)) exitCode = WEXITSTATUS(status);
        return Output();
    }

    // The third frame the executable draws, started with `extra`; an empty frame when none was
    // written. The executable is ended afterwards.
    CapturedFrame CaptureThirdFrame(std::vector<std::string> extra)
    {
        const std::filesystem::path capture = folder / "frame.pam";
        std::filesystem::remove(capture);
        int status = -1;
        pid_t child = Start(std::move(extra), {{"ZOROVE_CAPTURE_FRAME", "3:" + capture.string()}});
        if (child <= 0) return {};
        const bool captured = WaitFor(child, "Frame capture: frame 3 written to", status);
        if (status == -1) {
            kill(child, SIGTERM);
            waitpid(child, &status, 0);
        }
        return captured ? ReadCapturedFrame(capture) : CapturedFrame{};
    }

    // A copy of the executable in a folder of its own, with no game data file beside it.
    void UseExecutableWithoutDataBeside()
    {
        std::filesystem::create_directory(folder / "bare");
        executable = (folder / "bare" / "zorove").string();
        std::filesystem::copy_file(ZOROVE_EXECUTABLE, executable);
    }

    const TempFolder folder{"executable"};
    std::string executable = ZOROVE_EXECUTABLE;
    // The next start gets a SIGTERM before it runs a line of its own.
    bool sigtermBeforeStart = false;
};
