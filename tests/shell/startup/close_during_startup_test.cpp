// The real executable asked to end (SIGTERM) at each moment of its start-up: before it has read
// the game or made its window (the signal already waiting when the process starts), while the
// game's global initialisation runs at the end of the load, while the first room's instances are
// created, in the first frame, and while a restarted game creates its room again. Each later
// start is held at its moment by the game itself, code that loops until a file appears, so the
// signal lands there whatever the machine's speed; every one ends the game with the close's line
// and code 0, and nothing of the game runs past the moment it landed in.
#include "datafile/bytecode_assembler.h"
#include "shell/frame/executable_run.h"
#include "shell/startup/game_code_text.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr const char* kCloseLine = "###game_end###254";
constexpr const char* kReleaseFile = "release";

// Prints `line`, then loops until the release file appears in the game's folder; the loop pumps
// the window's messages as any long loop of a game does.
std::string HoldUntilReleased(const std::string& line)
{
    return PushText(line) + CallAndDrop("show_debug_message", 1) + "held:\n" + PushText(kReleaseFile) +
           "call.i file_exists 1\nconv.v.b\nbf held\n";
}

std::string Show(const std::string& line) { return PushText(line) + CallAndDrop("show_debug_message", 1); }

// Where a start-up is held when the signal comes.
enum class Hold { BeforeTheWindow, GlobalInitialisation, RoomStart, FirstFrame, RestartedRoomStart };

struct CloseMoment {
    const char* name;
    Hold hold;
    // A line the game prints only when it got past the moment the close came in.
    const char* neverPrinted;
};

const CloseMoment kCloseMoments[] = {
    {"before the game is read and the window made", Hold::BeforeTheWindow, "instance created"},
    {"in the game's global initialisation", Hold::GlobalInitialisation, "instance created"},
    {"while the first room's instances are created", Hold::RoomStart, "first step"},
    {"in the first frame", Hold::FirstFrame, "second step"},
    {"while the restarted game creates its room", Hold::RestartedRoomStart, "step after the restart"},
};

// The globals count the game's restarts and its steps: a game held after a restart restarts
// itself in its first step, once.
datafile::Game GameHeldAt(Hold hold)
{
    datafile::Game game = datafile::MinimalGame();
    std::string globalInit = "push.i 0\nconv.i.v\npop.v.v global.restarts\npush.i 0\nconv.i.v\npop.v.v global.steps\n";
    if (hold == Hold::GlobalInitialisation) globalInit += HoldUntilReleased("global initialisation");
    game.globalInitCodes = {datafile::AddAssembledCode(game, "global_init", globalInit)};

    std::string create = Show("instance created");
    if (hold == Hold::RoomStart) create += HoldUntilReleased("room start");
    if (hold == Hold::RestartedRoomStart)
        create += "push.v global.restarts\npush.i 1\nset.i.v eq\nbf fresh\n" + HoldUntilReleased("restarted room start") +
                  "fresh:\n";
    const uint32_t createCode = datafile::AddAssembledCode(game, "create_event", create);

    std::string step = "push.v global.steps\npush.i 1\nconv.i.v\nadd.v.v\npop.v.v global.steps\n"
                       "push.v global.restarts\npush.i 1\nset.i.v eq\nbf unrestarted\n" +
                       Show("step after the restart") + "b done\nunrestarted:\n" +
                       "push.v global.steps\npush.i 1\nset.i.v eq\nbf later\n" + Show("first step");
    if (hold == Hold::FirstFrame) step += HoldUntilReleased("first frame");
    if (hold == Hold::RestartedRoomStart)
        step += "push.i 1\nconv.i.v\npop.v.v global.restarts\n" + CallAndDrop("game_restart", 0);
    step += "b done\nlater:\n" + Show("second step") + "done:\n";
    const uint32_t stepCode = datafile::AddAssembledCode(game, "step_event", step);

    game.objects[0]->events.push_back({.type = 0, .subtype = 0, .codeIndex = createCode});
    game.objects[0]->events.push_back({.type = 3, .subtype = 0, .codeIndex = stepCode});
    return game;
}

class CloseDuringStartup : public Executable {
protected:
    // Starts the game held at `hold`, sends SIGTERM once it is held there and lets it go on; true
    // when it ended by itself afterwards, with its status.
    bool StartAndCloseAt(Hold hold, int& status)
    {
        UseGame(GameHeldAt(hold));
        sigtermBeforeStart = hold == Hold::BeforeTheWindow;
        const pid_t child = Start({});
        sigtermBeforeStart = false;
        if (child <= 0) return false;
        if (hold == Hold::BeforeTheWindow) return Reap(child, status);
        const char* held = hold == Hold::GlobalInitialisation ? "global initialisation\n"
                           : hold == Hold::RoomStart          ? "room start\n"
                           : hold == Hold::FirstFrame         ? "first frame\n"
                                                              : "restarted room start\n";
        if (!WaitFor(child, held, status)) return Reap(child, status);
        kill(child, SIGTERM);
        // The close is taken inside the held code, which pumps the window's messages.
        if (!WaitFor(child, kCloseLine, status)) return Reap(child, status);
        std::ofstream(folder / kReleaseFile) << "go";
        return Reap(child, status);
    }

    // True when the child ended within 30 seconds; else it is killed.
    bool Reap(pid_t child, int& status)
    {
        if (waitpid(child, &status, WNOHANG) == child || WaitForChild(child, status, std::chrono::seconds(30)))
            return true;
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        return false;
    }
};

}  // namespace

TEST_F(CloseDuringStartup, ASigtermAtAnyMomentOfTheStartEndsTheGame)
{
    for (const CloseMoment& moment : kCloseMoments) {
        SCOPED_TRACE(moment.name);
        std::filesystem::remove(folder / kReleaseFile);
        int status = -1;
        const bool ended = StartAndCloseAt(moment.hold, status);
        const std::string output = Output();
        ASSERT_TRUE(ended) << "the game ran on after the close:\n" << output;
        ASSERT_TRUE(WIFEXITED(status)) << "ended by the signal itself:\n" << output;
        EXPECT_EQ(WEXITSTATUS(status), 0) << output;
        EXPECT_NE(output.find(kCloseLine), std::string::npos) << output;
        EXPECT_EQ(output.find(moment.neverPrinted), std::string::npos) << output;
    }
}

// Released from the start, each game goes past its moment: the line each moment above must not
// reach is one the game prints when no close comes.
TEST_F(CloseDuringStartup, WithoutACloseEachGameReachesTheLineItsMomentCutsOff)
{
    std::ofstream(folder / kReleaseFile) << "go";
    for (const CloseMoment& moment : kCloseMoments) {
        SCOPED_TRACE(moment.name);
        UseGame(GameHeldAt(moment.hold));
        int status = -1;
        const pid_t child = Start({});
        ASSERT_GT(child, 0);
        const bool reached = WaitFor(child, std::string(moment.neverPrinted) + "\n", status);
        if (status == -1) {
            kill(child, SIGTERM);
            waitpid(child, &status, 0);
        }
        EXPECT_TRUE(reached) << Output();
    }
}
