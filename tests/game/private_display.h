// An X server of a test's own: Xvfb on a display number of a range that only this process takes
// from (by its process id, far above the numbers Xvfb picks by itself), each number in turn, so
// that no other server starts on the number of one a test ended while a game may still look for
// it there. A test can end it, or start it without GLX or at 8-bit depth, without touching any
// display another program uses.
#pragma once

#include "game/spawned_process.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

class PrivateDisplay {
public:
    // `screen` is Xvfb's "-screen 0" value; without GLX the extension is left out.
    PrivateDisplay(const std::filesystem::path& folder, const std::string& screen, bool glx)
    {
        // A number another program's server holds makes Xvfb end at once; the next is tried.
        for (int attempt = 0; attempt < kRangeSize && name_.empty(); ++attempt) Start(folder, screen, glx);
    }

    // A server still running ends by itself and takes its lock and socket away; those of one
    // ended at once are taken away here.
    ~PrivateDisplay()
    {
        if (!server_ || name_.empty()) return;
        server_->Signal(SIGTERM);
        server_->Wait(std::chrono::seconds(10));
        const std::string number = name_.substr(1);
        std::error_code ignored;
        std::filesystem::remove("/tmp/.X" + number + "-lock", ignored);
        std::filesystem::remove("/tmp/.X11-unix/X" + number, ignored);
    }
    PrivateDisplay(const PrivateDisplay&) = delete;
    PrivateDisplay& operator=(const PrivateDisplay&) = delete;

    // The display's name (":N"); empty when the server did not start.
    const std::string& Name() const { return name_; }

    // Ends the server at once, as a crash or a power cut would, and waits for it to be gone.
    void End()
    {
        if (!server_) return;
        server_->Signal(SIGKILL);
        server_->Wait(std::chrono::seconds(10));
    }

private:
    static constexpr int kRangeSize = 50;

    static int NextNumber()
    {
        static std::atomic<int> next{0};
        return 2000 + int(getpid() % 1000) * kRangeSize + next++ % kRangeSize;
    }

    void Start(const std::filesystem::path& folder, const std::string& screen, bool glx)
    {
        int written[2];
        if (pipe2(written, O_CLOEXEC) != 0) return;
        const std::string number = ":" + std::to_string(NextNumber());
        std::vector<std::string> arguments{"Xvfb", number, "-displayfd", "3", "-screen", "0", screen, "-nolisten", "tcp"};
        if (!glx) arguments.insert(arguments.end(), {"-extension", "GLX"});
        const int log = open((folder / "xvfb.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        server_ = std::make_unique<SpawnedProcess>(arguments, ChangedEnvironment({}, {}), folder,
                                                   SpawnedProcess::Descriptors{{1, log}, {2, log}, {3, written[1]}});
        close(written[1]);
        close(log);
        if (!ReadNumber(written[0]).empty()) name_ = number;
        close(written[0]);
    }

    // The number the server writes once it listens, within a minute; empty when it ended first.
    static std::string ReadNumber(int fd)
    {
        std::string number;
        pollfd ready{fd, POLLIN, 0};
        char c = 0;
        while (poll(&ready, 1, 60000) == 1 && read(fd, &c, 1) == 1 && c != '\n') number += c;
        return number;
    }

    std::unique_ptr<SpawnedProcess> server_;
    std::string name_;
};
