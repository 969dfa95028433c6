// An X server of a test's own: Xvfb on a display number no other server holds, which it writes
// once it listens, so a test can end it, or start it without GLX or at 8-bit depth, without
// touching any display another program uses.
#pragma once

#include "game/spawned_process.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

class PrivateDisplay {
public:
    // `screen` is Xvfb's "-screen 0" value; without GLX the extension is left out.
    PrivateDisplay(const std::filesystem::path& folder, const std::string& screen, bool glx)
    {
        int written[2];
        if (pipe2(written, O_CLOEXEC) != 0) return;
        std::vector<std::string> arguments{"Xvfb", "-displayfd", "3", "-screen", "0", screen, "-nolisten", "tcp"};
        if (!glx) arguments.insert(arguments.end(), {"-extension", "GLX"});
        const int log = open((folder / "xvfb.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        server_ = std::make_unique<SpawnedProcess>(arguments, ChangedEnvironment({}, {}), folder,
                                                   SpawnedProcess::Descriptors{{1, log}, {2, log}, {3, written[1]}});
        close(written[1]);
        close(log);
        name_ = ReadNumber(written[0]);
        close(written[0]);
    }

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
    // The number the server writes once it listens, within a minute.
    static std::string ReadNumber(int fd)
    {
        std::string number;
        pollfd ready{fd, POLLIN, 0};
        char c = 0;
        while (poll(&ready, 1, 60000) == 1 && read(fd, &c, 1) == 1 && c != '\n') number += c;
        return number.empty() ? "" : ":" + number;
    }

    std::unique_ptr<SpawnedProcess> server_;
    std::string name_;
};
