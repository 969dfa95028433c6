// An X server of a test's own: Xvfb on a display number of a range that only this process takes
// from (by its process id, far above the numbers Xvfb picks by itself), each number in turn, so
// that no other server starts on the number of one a test ended while a game may still look for
// it there. A test can end it, or start it without GLX or at another depth, without touching any
// display another program uses; and it runs xdotool on it, the one other client the tests need.
// Its lines and xdotool's go to files in the folder it is given, never into a game's output.
#pragma once

#include "spawned_process.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

class PrivateDisplay {
public:
    // `screen` is Xvfb's "-screen 0" value; without GLX the extension is left out.
    explicit PrivateDisplay(std::filesystem::path folder, const std::string& screen = "1280x1024x24", bool glx = true)
        : folder_(std::move(folder))
    {
        // A number another program's server holds makes Xvfb end at once; the next is tried.
        for (int attempt = 0; attempt < kRangeSize && name_.empty(); ++attempt) Start(screen, glx);
    }

    // A server still running ends by itself and takes its lock and socket away; those of one
    // ended at once are taken away here.
    ~PrivateDisplay()
    {
        if (!server_ || name_.empty()) return;
        server_->Signal(SIGTERM);
        server_->Wait(kLongest);
        const std::string number = name_.substr(1);
        std::error_code ignored;
        std::filesystem::remove("/tmp/.X" + number + "-lock", ignored);
        std::filesystem::remove("/tmp/.X11-unix/X" + number, ignored);
    }
    PrivateDisplay(const PrivateDisplay&) = delete;
    PrivateDisplay& operator=(const PrivateDisplay&) = delete;

    // The display's name (":N"); empty when the server did not start.
    const std::string& Name() const { return name_; }

    // True while the server that started is still running.
    bool Running() { return !name_.empty() && server_->Running(); }

    // What the server wrote, for a test to show when it did not start.
    std::string ServerLines() const { return ReadFile(folder_ / "xvfb.txt"); }

    // Ends the server at once, as a crash or a power cut would, and waits for it to be gone.
    void End()
    {
        if (!server_) return;
        server_->Signal(SIGKILL);
        server_->Wait(kLongest);
    }

    // Runs xdotool on this display to its end, while `going` holds (always, without one); its
    // standard output once it succeeded, nothing when it failed, was stopped, or outlived the
    // longest wait. Its own lines (a request on a window already gone) go to "xdotool.txt".
    std::optional<std::string> Xdotool(std::vector<std::string> arguments, const std::function<bool()>& going = {}) const
    {
        arguments.insert(arguments.begin(), "xdotool");
        const std::filesystem::path output = folder_ / "xdotool_output.txt";
        const int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        const int lines = open((folder_ / "xdotool.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        SpawnedProcess xdotool({.arguments = arguments,
                                .environment = ChangedEnvironment({}, {{"DISPLAY", name_}}),
                                .folder = folder_,
                                .descriptors = {{1, out}, {2, lines}},
                                .pending = {}});
        close(out);
        close(lines);
        const auto until = std::chrono::steady_clock::now() + kLongest;
        while (xdotool.Running() && (!going || going()) && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        const std::optional<int> status = xdotool.Status();
        if (!status || !WIFEXITED(*status) || WEXITSTATUS(*status) != 0) return std::nullopt;
        return ReadFile(output);
    }

private:
    static constexpr int kRangeSize = 50;
    // Longest a server or xdotool may take to start or end: minutes on a loaded machine, never
    // reached by one that works.
    static constexpr std::chrono::milliseconds kLongest{std::chrono::minutes(2)};

    static int NextNumber()
    {
        static std::atomic<int> next{0};
        return 2000 + int(getpid() % 1000) * kRangeSize + next++ % kRangeSize;
    }

    static std::string ReadFile(const std::filesystem::path& path)
    {
        std::stringstream text;
        text << std::ifstream(path).rdbuf();
        return text.str();
    }

    void Start(const std::string& screen, bool glx)
    {
        int written[2];
        if (pipe2(written, O_CLOEXEC) != 0) return;
        const std::string number = ":" + std::to_string(NextNumber());
        std::vector<std::string> arguments{"Xvfb", number, "-displayfd", "3", "-screen", "0", screen, "-nolisten", "tcp"};
        if (!glx) arguments.insert(arguments.end(), {"-extension", "GLX"});
        const int log = open((folder_ / "xvfb.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        server_ = std::make_unique<SpawnedProcess>(SpawnRequest{.arguments = arguments,
                                                                .environment = ChangedEnvironment({}, {}),
                                                                .folder = folder_,
                                                                .descriptors = {{1, log}, {2, log}, {3, written[1]}},
                                                                .pending = {}});
        close(written[1]);
        close(log);
        if (!ReadNumber(written[0]).empty()) name_ = number;
        close(written[0]);
    }

    // The number the server writes once it listens, within the longest wait; empty when it ended
    // first.
    static std::string ReadNumber(int fd)
    {
        std::string number;
        pollfd ready{fd, POLLIN, 0};
        char c = 0;
        while (poll(&ready, 1, int(kLongest.count())) == 1 && read(fd, &c, 1) == 1 && c != '\n') number += c;
        return number;
    }

    const std::filesystem::path folder_;
    std::unique_ptr<SpawnedProcess> server_;
    std::string name_;
};
