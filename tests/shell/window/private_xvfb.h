// An X server of the test's own: Xvfb on a display number no other server holds (it picks one
// and writes it once it listens), ended by the test when it wants the display to go, or at the
// end of its scope. Also the one other client the tests need: xdotool, run to its end.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

class PrivateXvfb {
public:
    // `screen` as Xvfb's -screen takes it; `extra` are further switches ("-extension", "GLX").
    explicit PrivateXvfb(const std::string& screen = "1280x1024x24", const std::vector<std::string>& extra = {})
    {
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) != 0) return;
        std::vector<std::string> arguments{"Xvfb", "-displayfd", std::to_string(kDisplayFd), "-screen", "0", screen,
                                           "-nolisten", "tcp"};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        pid_ = fork();
        if (pid_ == 0) {
            if (ends[1] == kDisplayFd)
                fcntl(kDisplayFd, F_SETFD, 0);
            else
                dup2(ends[1], kDisplayFd);
            const int quiet = open("/dev/null", O_WRONLY);
            dup2(quiet, 1);
            dup2(quiet, 2);
            std::vector<char*> argv;
            for (std::string& argument : arguments) argv.push_back(argument.data());
            argv.push_back(nullptr);
            execvp(argv[0], argv.data());
            _exit(127);
        }
        close(ends[1]);
        display_ = ReadDisplay(ends[0]);
        close(ends[0]);
    }

    ~PrivateXvfb() { End(); }
    PrivateXvfb(const PrivateXvfb&) = delete;
    PrivateXvfb& operator=(const PrivateXvfb&) = delete;

    // ":N" once the server listens; empty when it did not start within 30 seconds.
    const std::string& Display() const { return display_; }

    // Ends the server and waits for it.
    void End()
    {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

    // Runs xdotool on this display to its end; its standard output, or empty when it failed.
    std::string Xdotool(const std::vector<std::string>& command) const
    {
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) != 0) return {};
        std::vector<std::string> arguments{"xdotool"};
        arguments.insert(arguments.end(), command.begin(), command.end());
        const pid_t child = fork();
        if (child == 0) {
            dup2(ends[1], 1);
            const int quiet = open("/dev/null", O_WRONLY);
            dup2(quiet, 2);
            setenv("DISPLAY", display_.c_str(), 1);
            std::vector<char*> argv;
            for (std::string& argument : arguments) argv.push_back(argument.data());
            argv.push_back(nullptr);
            execvp(argv[0], argv.data());
            _exit(127);
        }
        close(ends[1]);
        std::string output;
        char block[256];
        for (ssize_t got; (got = read(ends[0], block, sizeof block)) > 0;) output.append(block, size_t(got));
        close(ends[0]);
        int status = -1;
        waitpid(child, &status, 0);
        return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? output : std::string{};
    }

private:
    static constexpr int kDisplayFd = 3;

    static std::string ReadDisplay(int fd)
    {
        std::string number;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < until) {
            pollfd ready{fd, POLLIN, 0};
            if (poll(&ready, 1, 100) <= 0) continue;
            char c = 0;
            if (read(fd, &c, 1) != 1) break;
            if (c == '\n') return ":" + number;
            number += c;
        }
        return {};
    }

    pid_t pid_ = -1;
    std::string display_;
};
