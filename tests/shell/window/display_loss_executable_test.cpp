// The real executable on an X server of its own that fails under it: a display without GLX or
// with an 8-bit screen, the server ended at seeded moments of the start and of the game, and the
// window destroyed or its connection killed by another client. Every run ends by itself, never by
// a signal, with its exit code and the line that says what happened to which display.
#include "shell/frame/executable_run.h"

#include "private_xvfb.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// Seeded moments per failure; each is a start of the executable.
constexpr int kMoments = 5;
constexpr unsigned kLossSeed = 135;

const std::vector<std::string> kNoOtherDisplay{"SDL_VIDEODRIVER", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR"};

class DisplayLossExecutable : public Executable {
protected:
    pid_t StartOn(const PrivateXvfb& server) { return Start({}, {{"DISPLAY", server.Display()}}, kNoOtherDisplay); }

    // The child's end: false, the child killed, when it still ran a minute later.
    bool Ended(pid_t child, int& status)
    {
        if (WaitForExit(child, status, std::chrono::minutes(1))) return true;
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        return false;
    }

    // The run ended by itself with `code`, not by a signal, and its output holds one of `lines`
    // (each a whole line's start) and no sanitizer's report.
    void ExpectEnd(pid_t child, int code, const std::vector<std::string>& lines)
    {
        int status = -1;
        ASSERT_TRUE(Ended(child, status)) << "still running a minute later:\n" << Output();
        const std::string output = Output();
        ASSERT_FALSE(WIFSIGNALED(status)) << "ended by signal " << WTERMSIG(status) << ":\n" << output;
        ASSERT_TRUE(WIFEXITED(status)) << output;
        EXPECT_EQ(WEXITSTATUS(status), code) << output;
        bool found = false;
        for (const std::string& line : lines) found = found || output.find("\n" + line) != std::string::npos;
        EXPECT_TRUE(found) << output;
        // A fault on the lost connection leaves through _exit, which keeps a sanitizer's report
        // from changing the exit code: the report is looked for in the output.
        EXPECT_EQ(output.find("Sanitizer"), std::string::npos) << output;
    }

    // The game's window on the server, once it is viewable; 0 when the child ended or a minute
    // passed first.
    static std::string GameWindow(const PrivateXvfb& server, pid_t child)
    {
        for (int i = 0; i < 600; ++i) {
            std::istringstream found(server.Xdotool({"search", "--onlyvisible", "--pid", std::to_string(child)}));
            std::string window;
            if (found >> window) return window;
            int status = 0;
            if (waitpid(child, &status, WNOHANG) == child) return {};
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return {};
    }

    std::mt19937 random{kLossSeed};
};

std::string LostLine(const PrivateXvfb& server)
{
    return "X11: the connection to display " + server.Display() + " is lost (";
}

}  // namespace

// The window layer answers for itself and no call reaches SDL's video once the window failed.
TEST_F(DisplayLossExecutable, ADisplayWithoutAGlWindowEndsTheStartWithItsLines)
{
    struct Case {
        const char* name;
        std::string screen;
        std::vector<std::string> extra;
    };
    const Case cases[] = {
        {"no GLX", "1280x1024x24", {"-extension", "GLX"}},
        {"an 8-bit screen", "1024x768x8", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PrivateXvfb server(c.screen, c.extra);
        ASSERT_FALSE(server.Display().empty());
        ExpectEnd(StartOn(server), 1, {"SDL: no OpenGL 3.3 window on video driver x11: "});
        EXPECT_NE(Output().find("\nFailed to create mainwindow\n"), std::string::npos) << Output();
    }
}

// Ended before the executable reaches the display, while it connects, while it makes the window
// or while it loads: the start fails with a line naming the display.
TEST_F(DisplayLossExecutable, TheServerEndingDuringTheStartEndsItWithALine)
{
    std::uniform_int_distribution<int> moment(0, 800);
    for (int run = 0; run < kMoments; ++run) {
        const int milliseconds = moment(random);
        SCOPED_TRACE("server ended " + std::to_string(milliseconds) + " ms after the start");
        PrivateXvfb server;
        ASSERT_FALSE(server.Display().empty());
        const pid_t child = StartOn(server);
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
        server.End();
        ExpectEnd(child, 1,
                  {LostLine(server),
                   "SDL: no window: video driver x11,wayland,KMSDRM failed 1 time (DISPLAY=" + server.Display() +
                       ", WAYLAND_DISPLAY not set)",
                   "SDL: no window: video driver x11,wayland,KMSDRM failed 5 times (DISPLAY=" + server.Display() +
                       ", WAYLAND_DISPLAY not set)",
                   "SDL: no OpenGL 3.3 window on video driver x11: "});
    }
}

TEST_F(DisplayLossExecutable, TheServerEndingMidGameEndsItWithExitCodeOneAndALine)
{
    std::uniform_int_distribution<int> moment(0, 500);
    for (int run = 0; run < kMoments; ++run) {
        const int milliseconds = moment(random);
        SCOPED_TRACE("server ended " + std::to_string(milliseconds) + " ms into the game");
        PrivateXvfb server;
        ASSERT_FALSE(server.Display().empty());
        const pid_t child = StartOn(server);
        int status = -1;
        ASSERT_TRUE(WaitFor(child, "Entering main loop.", status)) << Output();
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
        server.End();
        ExpectEnd(child, 1, {LostLine(server)});
    }
}

// Destroyed, the window closes as the player's close does; a killed connection is a lost one.
TEST_F(DisplayLossExecutable, AnotherClientDestroyingTheWindowClosesItAndKillingItsConnectionEndsIt)
{
    struct Case {
        const char* command;
        int exitCode;
        const char* line;  // before the display's name
    };
    const Case cases[] = {
        {"windowclose", 0, "X11: another program destroyed the window on display "},
        {"windowkill", 1, "X11: the connection to display "},
    };
    std::uniform_int_distribution<int> moment(0, 500);
    PrivateXvfb server;
    ASSERT_FALSE(server.Display().empty());
    for (const Case& c : cases) {
        for (int run = 0; run < kMoments; ++run) {
            const int milliseconds = moment(random);
            SCOPED_TRACE(std::string(c.command) + " " + std::to_string(milliseconds) + " ms after the window showed");
            const pid_t child = StartOn(server);
            const std::string window = GameWindow(server, child);
            ASSERT_FALSE(window.empty()) << Output();
            std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
            server.Xdotool({c.command, window});
            ExpectEnd(child, c.exitCode, {c.line + server.Display()});
        }
    }
}
