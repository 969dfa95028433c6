// An "-exit" restart in one process: the first game leaves its ini, a text slot and a binary slot
// open when it ends; they reach the save area before the runner hands over, and the second game,
// started on the named file, reads them back and writes what it found into a report.

#include "shell/frame/fake_frame_clock.h"

#include "core/runtime/message_pump.h"
#include "shell/startup/game_code_text.h"
#include "shell/startup/startup.h"
#include "shell/window/main_window.h"

#include "shell/startup/create_event_game.h"
#include "shell/startup/runner_child_test.h"

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>

namespace {

// Nothing is closed: the game's end writes the ini and both slots.
const std::string kFirstGame =
    PushText("end.ini") + CallAndDrop("ini_open", 1) +
    PushText("v") + PushText("k") + PushText("s") + CallAndDrop("ini_write_string", 3) +
    PushText("t.txt") + CallInto("file_text_open_write", 1, "t") +
    PushText("text") + PushSelf("t") + CallAndDrop("file_text_write_string", 2) +
    PushInt(1) + PushText("keep.bin") + CallInto("file_bin_open", 2, "b") +
    PushInt('b') + PushSelf("b") + CallAndDrop("file_bin_write_byte", 2);

const std::string kSecondGame =
    PushText("report.txt") + CallInto("file_text_open_write", 1, "r") +
    PushText("end.ini") + CallAndDrop("ini_open", 1) +
    PushText("none") + PushText("k") + PushText("s") + "call.i ini_read_string 3\n" + PushSelf("r") + CallAndDrop("file_text_write_string", 2) +
    PushSelf("r") + CallAndDrop("file_text_writeln", 1) +
    PushText("t.txt") + CallInto("file_text_open_read", 1, "t") +
    PushSelf("t") + "call.i file_text_read_string 1\n" + PushSelf("r") + CallAndDrop("file_text_write_string", 2) +
    PushSelf("r") + CallAndDrop("file_text_writeln", 1) +
    PushInt(0) + PushText("keep.bin") + CallInto("file_bin_open", 2, "b") +
    PushSelf("b") + "call.i file_bin_read_byte 1\n" + PushSelf("r") + CallAndDrop("file_text_write_real", 2) +
    PushSelf("r") + CallAndDrop("file_text_close", 1);

// The second game runs windowed (a restart's command line is "-game" and the file alone) and ends
// after a few frames.
void SecondGameFrame()
{
    static int32_t frame = 0;
    if (frame == 0) FakeFrameClock::Install();
    MainLoopPass();
    if (++frame < 3) return;
    PostQuitToMainWindow();
    PumpMessages();
}

class FileRestartTest : public RunnerChildTest {
protected:
    FileRestartTest() : RunnerChildTest("ZOROVE_FILE_RESTART_TEST_FOLDER") {}
};

}  // namespace

TEST_F(FileRestartTest, TheIniAndOpenSlotsOfAGameReachTheNextGameOfARestart)
{
    WriteCreateEventGame(folder / "first.win", kFirstGame);
    WriteCreateEventGame(folder / "next.win", kSecondGame);
    RunnerPhases phases = StartupPhases;
    phases.runFrame = SecondGameFrame;
    EXPECT_EXIT(RunRunner({"-headless", "-game", (folder / "first.win").string(), "-exit", (folder / "next.win").string()},
                          phases),
                testing::ExitedWithCode(0), "");
    EXPECT_EQ(Saved("end.ini"), "[s]\r\nk=\"v\"\r\n");
    EXPECT_EQ(Saved("t.txt"), "text");
    EXPECT_EQ(Saved("keep.bin"), "b");
    EXPECT_EQ(Saved("report.txt"), "v\r\ntext\r\n98 ");
}
