/*
 * Calls RunnerMain in the test process with phases that log their names instead of running a game,
 * so the phase order, the restart, the exit code and the reading of arguments show up as plain
 * vectors. The phases are lambdas without captures, so they reach the tests through globals: each
 * run appends to the logs, and SetUp empties them and resets the process-wide settings first. Run
 * turns strings into an argv and returns RunnerMain's result, after which a test compares the logs
 * and what is left in Startup. The probe test needs no run and calls ProbeGameDataFile directly.
 */
#include "core/objects/variable_names.h"
#include "core/runtime/random.h"
#include "core/runtime/startup_settings.h"
#include "gfx/device/debug_overlay.h"
#include "shell/startup/runner_main.h"

#include "temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Calls = std::vector<std::string>;

Calls calls;
std::vector<std::string> gamePathsSeen;
std::vector<std::vector<std::string>> parameterListsSeen;
int framesLeft;

// Filled by position, so the order here must match the members of RunnerPhases. Tests that need
// another behaviour copy this and replace one phase by name.
const RunnerPhases recordingPhases{
    [] {
        calls.push_back("earlyInit");
        gamePathsSeen.push_back(Startup.gameDataFilePath.value_or("<none>"));
        parameterListsSeen.push_back(Startup.parameterList);
        return true;
    },
    [] {
        calls.push_back("mainInit");
        Startup.running = true;
        // Set here and not in SetUp, so each game of a restart gets its own three frames: the
        // count goes 2, 1, 0 and the third frame clears running.
        framesLeft = 3;
    },
    [] {
        calls.push_back("frame");
        if (--framesLeft == 0) Startup.running = false;
    },
    [] { calls.push_back("endGame"); },
    [] { calls.push_back("closeGameInput"); },
    [] { calls.push_back("shutdown"); },
    [] { calls.push_back("resetRunState"); },
};

class RunnerMainTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Startup = StartupSettings{};
        DebugOverlay_Flags = 0;
        calls.clear();
        gamePathsSeen.clear();
        parameterListsSeen.clear();
    }

    static int Run(std::vector<std::string> arguments, const RunnerPhases& phases = recordingPhases)
    {
        arguments.insert(arguments.begin(), "/opt/zorove/zorove");
        std::vector<char*> argv;
        // The pointers lead into the strings of the by-value `arguments`, so the program name must
        // be inserted before this loop; a later insert could move the strings and leave argv
        // dangling.
        for (std::string& argument : arguments) argv.push_back(argument.data());
        return RunnerMain(static_cast<int>(argv.size()), argv.data(), phases);
    }
};

const Calls oneRun{"earlyInit", "mainInit", "frame", "frame", "frame", "endGame", "closeGameInput", "shutdown",
                   "resetRunState"};

}  // namespace

TEST_F(RunnerMainTest, RunsThePhasesInOrderAndLoopsWhileRunning)
{
    EXPECT_EQ(Run({"-game", "levels/../games/g.win"}), 0);
    EXPECT_EQ(calls, oneRun);
    // A relative path arrives absolute and with its dots resolved: started in /work,
    // levels/../games/g.win becomes /work/games/g.win.
    EXPECT_EQ(gamePathsSeen, std::vector<std::string>{(fs::current_path() / "games/g.win").string()});
    EXPECT_FALSE(Startup.gameDataFilePath) << "freed after the run";
}

// Headless: the game is started but no frame runs, and as the game still counts as running
// there is no end-of-game pass.
TEST_F(RunnerMainTest, HeadlessSkipsTheMainLoop)
{
    EXPECT_EQ(Run({"-headless", "-game", "/g.win"}), 0);
    EXPECT_EQ(calls, (Calls{"earlyInit", "mainInit", "closeGameInput", "shutdown", "resetRunState"}));
}

TEST_F(RunnerMainTest, FailedEarlyInitialisationEndsTheProcessWithCodeOne)
{
    RunnerPhases phases = recordingPhases;
    phases.earlyInit = [] {
        calls.push_back("earlyInit");
        return false;
    };
    EXPECT_EQ(Run({}, phases), 1);
    // After a refused start not even shutdown or resetRunState is called.
    EXPECT_EQ(calls, Calls{"earlyInit"});
}

TEST_F(RunnerMainTest, AnswersTheExitCodeTheGameSet)
{
    RunnerPhases phases = recordingPhases;
    // Set as late as shutdown, the code must still be the one returned, so RunnerMain cannot fix
    // its answer when the loop ends.
    phases.shutdown = [] { Startup.exitCode = 3; };
    EXPECT_EQ(Run({"-game", "/g.win"}, phases), 3);
}

// The "-exit" file becomes the only argument of the next run, whatever its characters, and no
// part of it is read as a switch.
TEST_F(RunnerMainTest, ExitRestartsOnTheNamedFileAsOneToken)
{
    // Split at its spaces, this name would yield -debug as a switch of its own; the checks on
    // headless and the overlay flags below would catch switches read from it.
    const std::string next = "/games/with \"quotes\" and spaces/next -debug -headless.win";
    EXPECT_EQ(Run({"-game", "/first.win", "-exit", next}), 0);
    Calls twoRuns = oneRun;
    twoRuns.insert(twoRuns.end(), oneRun.begin(), oneRun.end());
    EXPECT_EQ(calls, twoRuns);
    EXPECT_EQ(gamePathsSeen, (std::vector<std::string>{"/first.win", next}));
    // Stops the test before the index 1 below reads past the end when no second run took place.
    ASSERT_EQ(parameterListsSeen.size(), 2u);
    EXPECT_EQ(parameterListsSeen[1], (std::vector<std::string>{"-game", next}));
    EXPECT_FALSE(Startup.headless);
    EXPECT_EQ(DebugOverlay_Flags, 0u);
    EXPECT_FALSE(Startup.exitFile);
    EXPECT_FALSE(Startup.restart);
}

TEST_F(RunnerMainTest, EmptyGamePathStaysEmptyForTheLoaderToRefuse)
{
    Run({"-game"});
    EXPECT_EQ(gamePathsSeen, std::vector<std::string>{""});
}

TEST_F(RunnerMainTest, ProbeTakesOnlyAReadableDataFileBesideTheProgram)
{
    const TempFolder folder("probe");
    fs::create_directories(folder / "empty");
    fs::create_directories(folder / "folder/data.win");
    fs::create_directories(folder / "game");
    std::ofstream(folder / "game/data.win") << "FORM";

    // The order matters, as all the probes share one Startup: the three that must find nothing
    // come before the one that sets the path.
    ProbeGameDataFile(folder / "empty");
    EXPECT_FALSE(Startup.gameDataFilePath);
    ProbeGameDataFile(folder / "folder");
    EXPECT_FALSE(Startup.gameDataFilePath) << "a folder named data.win is no data file";
    ProbeGameDataFile("");
    EXPECT_FALSE(Startup.gameDataFilePath) << "an unknown program folder is not the working folder";
    ProbeGameDataFile(folder / "game");
    EXPECT_EQ(Startup.gameDataFilePath, (folder / "game/data.win").string());
    ProbeGameDataFile(folder / "empty");
    EXPECT_EQ(Startup.gameDataFilePath, (folder / "game/data.win").string()) << "an earlier path stays";
}

// Whatever earlier code left in the process-wide tables, the runner starts from their starting state.
TEST_F(RunnerMainTest, StartsFromTheGlobalsStartingState)
{
    Random_SetSeed(0);
    const uint32_t firstOfSeedZero = Random_Next32();
    // Moves the generator off seed zero after its first number was noted, so a match below shows
    // that the run seeded it anew.
    Random_SetSeed(77);
    Random_Next32();
    VarName_FindOrAdd("left_over");
    // Static, so that the lambda can write to them without a capture.
    static uint32_t firstDrawn;
    static int32_t leftOverId;
    RunnerPhases phases = recordingPhases;
    phases.earlyInit = [] {
        firstDrawn = Random_Next32();
        leftOverId = VarName_Find("left_over");
        return false;
    };
    Run({}, phases);
    EXPECT_EQ(firstDrawn, firstOfSeedZero);
    EXPECT_EQ(leftOverId, -1);
}
