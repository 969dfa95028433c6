// The real executable on an X server of its own that fails under it: a display without GLX or
// with an 8-bit screen, the server ended at seeded moments of the start and of the game, and the
// window destroyed or its connection killed by another client. Each moment is one the game shows:
// a line of its start, or a seeded frame of play it captures. Every run ends by itself, never by a
// signal, with its exit code and the line that says what happened to which display.
#include "shell/frame/executable_run.h"

#include "private_display.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Seeded moments per failure; each is a start of the executable.
constexpr int kMoments = 5;
constexpr unsigned kLossSeed = 135;
// The frames of play a moment falls in: half a second at the game's pace.
constexpr int kPlayFrames = 30;

const std::vector<std::string> kNoOtherDisplay{"SDL_VIDEODRIVER", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR"};

// The lines of the start, in the order the executable prints them: the moments of a start.
const std::vector<std::string> kStartLines{"Kiwa Games Zorove", "Reading File ", "CreateWindowEx\n", "LoadGameData()\n",
                                           "About to startroom\n"};

class DisplayLossExecutable : public Executable {
protected:
    // Started on the server's display; with a frame, the game captures that frame of its play and
    // says so, which is the moment a test waits for.
    pid_t StartOn(const PrivateDisplay& server, std::optional<int> frame = std::nullopt)
    {
        std::vector<std::pair<std::string, std::string>> environment{{"DISPLAY", server.Name()}};
        if (frame) environment.emplace_back("ZOROVE_CAPTURE_FRAME", std::to_string(*frame) + ":" + (folder / "frame.pam").string());
        return Start({}, environment, kNoOtherDisplay);
    }

    // The run ended by itself with `code`, not by a signal, and its output holds one of `lines`
    // (each a whole line's start) and no sanitizer's report.
    void ExpectEnd(pid_t child, int code, const std::vector<std::string>& lines)
    {
        int status = -1;
        if (!EndsWithin(child, status, std::chrono::minutes(1))) {
            FAIL() << "still running a minute later:\n" << Output();
        }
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

    // True once the output holds `text` while the child runs; false when it ended first.
    bool Reached(pid_t child, const std::string& text)
    {
        int status = -1;
        return WaitFor(child, text, status) && ChildRunning(child);
    }

    // The game's window on the server, once it is viewable; empty when the child ended first.
    static std::string GameWindow(const PrivateDisplay& server, pid_t child)
    {
        const std::optional<std::string> found = server.Xdotool(
            {"search", "--sync", "--onlyvisible", "--pid", std::to_string(child)}, [child] { return ChildRunning(child); });
        std::string window;
        if (found) std::istringstream(*found) >> window;
        return window;
    }

    std::string Captured(int frame) const { return "Frame capture: frame " + std::to_string(frame) + " "; }

    std::mt19937 random{kLossSeed};
};

// Xlib's own errno is that of whatever call came last; the line tells what the connection shows.
std::vector<std::string> LostLines(const PrivateDisplay& server)
{
    std::vector<std::string> lines;
    for (const char* failure : {"the server closed it", "Connection reset by peer"})
        lines.push_back("X11: the connection to display " + server.Name() + " is lost (" + failure + "); the game ends\n");
    return lines;
}

}  // namespace

// The window layer answers for itself and no call reaches SDL's video once the window failed.
TEST_F(DisplayLossExecutable, ADisplayWithoutAGlWindowEndsTheStartWithItsLines)
{
    struct Case {
        const char* name;
        std::string screen;
        bool glx;
    };
    const Case cases[] = {
        {"no GLX", "1280x1024x24", false},
        {"an 8-bit screen", "1024x768x8", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PrivateDisplay server(folder, c.screen, c.glx);
        ASSERT_FALSE(server.Name().empty()) << server.ServerLines();
        ExpectEnd(StartOn(server), 1, {"SDL: no OpenGL 3.3 window on video driver x11: "});
        EXPECT_NE(Output().find("\nFailed to create mainwindow\n"), std::string::npos) << Output();
    }
}

// Ended as the executable starts, reads its game, makes the window, loads or enters the room: the
// start fails with a line naming the display.
TEST_F(DisplayLossExecutable, TheServerEndingDuringTheStartEndsItWithALine)
{
    std::uniform_int_distribution<size_t> moment(0, kStartLines.size() - 1);
    for (int run = 0; run < kMoments; ++run) {
        const std::string& line = kStartLines[moment(random)];
        SCOPED_TRACE("server ended at \"" + line + "\"");
        PrivateDisplay server(folder);
        ASSERT_FALSE(server.Name().empty()) << server.ServerLines();
        const pid_t child = StartOn(server);
        Reached(child, line);
        server.End();
        std::vector<std::string> lines = LostLines(server);
        for (const char* times : {"1 time", "5 times"})
            lines.push_back("SDL: no window: video driver x11,wayland,KMSDRM failed " + std::string(times) +
                            " (DISPLAY=" + server.Name() + ", WAYLAND_DISPLAY not set)");
        lines.push_back("SDL: no OpenGL 3.3 window on video driver x11: ");
        ExpectEnd(child, 1, lines);
    }
}

TEST_F(DisplayLossExecutable, TheServerEndingMidGameEndsItWithExitCodeOneAndALine)
{
    std::uniform_int_distribution<int> moment(1, kPlayFrames);
    for (int run = 0; run < kMoments; ++run) {
        const int frame = moment(random);
        SCOPED_TRACE("server ended at frame " + std::to_string(frame));
        PrivateDisplay server(folder);
        ASSERT_FALSE(server.Name().empty()) << server.ServerLines();
        const pid_t child = StartOn(server, frame);
        ASSERT_TRUE(Reached(child, Captured(frame))) << Output();
        server.End();
        ExpectEnd(child, 1, LostLines(server));
    }
}

// Destroyed, the window closes as the player's close does; a killed connection is a lost one.
TEST_F(DisplayLossExecutable, AnotherClientDestroyingTheWindowClosesItAndKillingItsConnectionEndsIt)
{
    struct Case {
        const char* command;
        int exitCode;
        std::vector<std::string> (*lines)(const PrivateDisplay&);
    };
    const Case cases[] = {
        {"windowclose", 0,
         [](const PrivateDisplay& server) {
             return std::vector<std::string>{"X11: another program destroyed the window on display " + server.Name() +
                                             "; it closes\n"};
         }},
        {"windowkill", 1, LostLines},
    };
    std::uniform_int_distribution<int> moment(1, kPlayFrames);
    PrivateDisplay server(folder);
    ASSERT_FALSE(server.Name().empty()) << server.ServerLines();
    for (const Case& c : cases) {
        for (int run = 0; run < kMoments; ++run) {
            const int frame = moment(random);
            SCOPED_TRACE(std::string(c.command) + " at frame " + std::to_string(frame));
            const pid_t child = StartOn(server, frame);
            const std::string window = GameWindow(server, child);
            ASSERT_FALSE(window.empty()) << Output();
            ASSERT_TRUE(Reached(child, Captured(frame))) << Output();
            ASSERT_TRUE(server.Xdotool({c.command, window})) << Output();
            ExpectEnd(child, c.exitCode, c.lines(server));
        }
    }
}
