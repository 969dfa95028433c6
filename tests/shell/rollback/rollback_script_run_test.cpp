// The bytecode rollback game in-process, on the fake frame clock, over recorded keys: the sync
// test runs to the game's own end, every frame's two runs agree, and player 0 ends where its keys
// took it.
#include "shell/frame/fake_frame_clock.h"
#include "shell/rollback/rollback_script_game.h"

#include "datafile/writer.h"
#include "shell/startup/runner_child_test.h"
#include "shell/startup/startup.h"

#include "counted_text.h"
#include "data_file_image.h"

#include <gtest/gtest.h>

namespace {

void FakeClockFrame()
{
    static bool installed = false;
    if (!installed) FakeFrameClock::Install();
    installed = true;
    MainLoopPass();
}

class RollbackScriptRun : public RunnerChildTest {
protected:
    RollbackScriptRun() : RunnerChildTest("ZOROVE_ROLLBACK_SCRIPT_RUN_TEST_FOLDER") {}
};

TEST_F(RollbackScriptRun, ASyncTestOverRecordedKeysRunsToTheGamesEnd)
{
    WriteImageFile(folder / "game.win", datafile::WriteDataFile(rollback_script::Game(false)));
    WritePlayback(folder / "input.record", rollback_script::RecordedKeys, rollback_script::LastFrame);
    RunnerPhases phases = StartupPhases;
    phases.runFrame = FakeClockFrame;
    EXPECT_EXIT(RunRunner({"-game", (folder / "game.win").string(), "-playback", (folder / "input.record").string()}, phases),
                testing::ExitedWithCode(0), "");
    const std::string output = Read("debug.txt") + Read("output.txt");
    EXPECT_EQ(CountOf(output, rollback_script::RecordedEnd), 1u) << output;
    EXPECT_EQ(output.find("does not match"), std::string::npos) << output;
    EXPECT_EQ(CountOf(output, "Creating 2 player objects in room."), 2u) << output;
}

}  // namespace
