// The real zorove executable as a child process on a game written into a folder of its own: its
// standard output and error go to "out.txt" there, read back while it runs.
#pragma once

#include "datafile/writer.h"
#include "draw/frame/captured_frame.h"

#include "data_file_image.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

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
        pid_t child = fork();
        if (child == 0) {
            int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(fd, 1);
            dup2(fd, 2);
            setenv("SDL_VIDEODRIVER", "offscreen", 1);
            // Saves and settings go to the test's folder, never the user's own data folder.
            setenv("XDG_DATA_HOME", (folder / "data").c_str(), 1);
            for (const auto& [name, value] : environment) setenv(name.c_str(), value.c_str(), 1);
            for (const std::string& name : unset) unsetenv(name.c_str());
            // Under the address sanitizer the GL driver's own start-up allocations show up as leaks
            // of a module that was unloaded at exit; the runner's leaks are the in-process tests' job.
            const char* asan = getenv("ASAN_OPTIONS");
            setenv("ASAN_OPTIONS", (std::string(asan != nullptr ? asan : "") + ":detect_leaks=0").c_str(), 1);
            if (sigtermBeforeStart) {
                // Blocked, the signal waits across the exec until the runner takes it.
                sigset_t term;
                sigemptyset(&term);
                sigaddset(&term, SIGTERM);
                sigprocmask(SIG_BLOCK, &term, nullptr);
                raise(SIGTERM);
            }
            std::vector<char*> argv;
            for (std::string& argument : arguments) argv.push_back(argument.data());
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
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

    // Runs the executable with "-headless" to its end and returns its output; `exitCode` is the
    // code it exited with, or -1 when it did not exit normally.
    std::string RunHeadless(int& exitCode)
    {
        exitCode = -1;
        const pid_t child = Start({"-headless"});
        int status = -1;
        if (child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status)) exitCode = WEXITSTATUS(status);
        return Output();
    }

    // True once the child ended, with its status; false when it outlived the deadline.
    static bool WaitForExit(pid_t child, int& status, std::chrono::milliseconds deadline)
    {
        const auto until = std::chrono::steady_clock::now() + deadline;
        while (std::chrono::steady_clock::now() < until) {
            if (waitpid(child, &status, WNOHANG) == child) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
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
