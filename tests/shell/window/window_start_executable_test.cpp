// The real executable where the display cannot be reached: unless SDL_VIDEODRIVER names the
// drivers or the run is headless, it never plays on a driver that shows nothing. It tries the
// drivers that show a window (again, a few times, where the display is named and a busy server may
// have refused it), then ends with code 1 and a line naming the drivers, the displays they were
// to connect to and SDL's error.
#include "shell/frame/executable_run.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

namespace {

// No server listens on this display; Wayland finds no runtime folder to look for one in.
constexpr const char* kUnreachableDisplay = ":64999";

struct WindowStartCase {
    const char* name;
    std::vector<std::string> switches;
    std::vector<std::pair<std::string, std::string>> environment;
    std::vector<std::string> unset;
    int exitCode;
    // A whole line of the output (empty: none expected).
    std::string line;
    bool entersTheMainLoop;
};

const std::vector<std::string> kNoDriverNamed{"SDL_VIDEODRIVER", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR"};

const WindowStartCase kWindowStartCases[] = {
    {"no driver named, the display unreachable", {}, {{"DISPLAY", kUnreachableDisplay}}, kNoDriverNamed, 1,
     "SDL: no window: video driver x11,wayland,KMSDRM failed 5 times (DISPLAY=:64999, WAYLAND_DISPLAY not set): "
     "x11,wayland,KMSDRM not available",
     false},
    {"no driver named and no display", {}, {}, {"SDL_VIDEODRIVER", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR", "DISPLAY"}, 1,
     "SDL: no window: video driver x11,wayland,KMSDRM failed 1 time (DISPLAY not set, WAYLAND_DISPLAY not set): "
     "x11,wayland,KMSDRM not available",
     false},
    {"x11 named, the display unreachable", {}, {{"DISPLAY", kUnreachableDisplay}, {"SDL_VIDEODRIVER", "x11"}},
     {"WAYLAND_DISPLAY", "XDG_RUNTIME_DIR"}, 1,
     "SDL: no window: video driver x11 failed 5 times (DISPLAY=:64999): x11 not available", false},
    {"wayland named, the Wayland display unreachable", {},
     {{"WAYLAND_DISPLAY", "zorove-no-such-display"}, {"SDL_VIDEODRIVER", "wayland"}, {"XDG_RUNTIME_DIR", "/tmp"}},
     {"DISPLAY"}, 1,
     "SDL: no window: video driver wayland failed 5 times (WAYLAND_DISPLAY=zorove-no-such-display): wayland not available",
     false},
    {"headless, the display unreachable", {"-headless"}, {{"DISPLAY", kUnreachableDisplay}}, kNoDriverNamed, 0, "",
     true},
};

class WindowStartExecutable : public Executable {};

}  // namespace

TEST_F(WindowStartExecutable, WithoutADisplayOnlyAWindowlessRunAskedForGoesOn)
{
    for (const WindowStartCase& c : kWindowStartCases) {
        SCOPED_TRACE(c.name);
        int status = -1;
        const pid_t child = Start(c.switches, c.environment, c.unset);
        ASSERT_GT(child, 0);
        if (!EndsWithin(child, status, std::chrono::minutes(1))) {
            ADD_FAILURE() << "still running a minute later:\n" << Output();
            continue;
        }
        const std::string output = Output();
        ASSERT_TRUE(WIFEXITED(status)) << output;
        EXPECT_EQ(WEXITSTATUS(status), c.exitCode) << output;
        if (!c.line.empty()) {
            EXPECT_NE(output.find("\n" + c.line + "\n"), std::string::npos) << output;
        }
        EXPECT_EQ(output.find("SDL: no window") == std::string::npos, c.line.empty()) << output;
        EXPECT_EQ(output.find("Entering main loop.") != std::string::npos, c.entersTheMainLoop) << output;
        if (c.exitCode != 0) {
            EXPECT_NE(output.find("Failed to create mainwindow\n"), std::string::npos) << output;
        }
    }
}
