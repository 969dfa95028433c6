// An "-exit" restart in one process: the first game leaves its ini, a text slot and a binary slot
// open when it ends; they reach the save area before the runner hands over, and the second game,
// started on the named file, reads them back and writes what it found into a report.
#include "datafile/bytecode_assembler.h"
#include "datafile/writer.h"

#include "shell/frame/fake_frame_clock.h"

#include "core/runtime/message_pump.h"
#include "shell/startup/startup.h"
#include "shell/window/main_window.h"

#include "data_file_image.h"
#include "shell/startup/runner_child_test.h"

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>

namespace {

std::string Int(int value) { return "push.i " + std::to_string(value) + "\nconv.i.v\n"; }
std::string Text(const char* text) { return std::string("push.s \"") + text + "\"\nconv.s.v\n"; }
std::string Self(const char* name) { return std::string("push.v self.") + name + "\n"; }
std::string Do(const char* name, int argc) { return "call.i " + std::string(name) + " " + std::to_string(argc) + "\npopz.v\n"; }
std::string Keep(const char* name, int argc, const char* into)
{
    return "call.i " + std::string(name) + " " + std::to_string(argc) + "\npop.v.v self." + into + "\n";
}

// Nothing is closed: the game's end writes the ini and both slots.
const std::string kFirstGame =
    Text("end.ini") + Do("ini_open", 1) +
    Text("v") + Text("k") + Text("s") + Do("ini_write_string", 3) +
    Text("t.txt") + Keep("file_text_open_write", 1, "t") +
    Text("text") + Self("t") + Do("file_text_write_string", 2) +
    Int(1) + Text("keep.bin") + Keep("file_bin_open", 2, "b") +
    Int('b') + Self("b") + Do("file_bin_write_byte", 2);

const std::string kSecondGame =
    Text("report.txt") + Keep("file_text_open_write", 1, "r") +
    Text("end.ini") + Do("ini_open", 1) +
    Text("none") + Text("k") + Text("s") + "call.i ini_read_string 3\n" + Self("r") + Do("file_text_write_string", 2) +
    Self("r") + Do("file_text_writeln", 1) +
    Text("t.txt") + Keep("file_text_open_read", 1, "t") +
    Self("t") + "call.i file_text_read_string 1\n" + Self("r") + Do("file_text_write_string", 2) +
    Self("r") + Do("file_text_writeln", 1) +
    Int(0) + Text("keep.bin") + Keep("file_bin_open", 2, "b") +
    Self("b") + "call.i file_bin_read_byte 1\n" + Self("r") + Do("file_text_write_real", 2) +
    Self("r") + Do("file_text_close", 1);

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
    void WriteGame(const char* file, const std::string& createEvent) const
    {
        datafile::Game game = datafile::MinimalGame();
        const uint32_t create = datafile::AddAssembledCode(game, "create_event", createEvent);
        game.objects[0]->events.push_back({.type = 0, .subtype = 0, .codeIndex = create});
        WriteImageFile(folder / file, datafile::WriteDataFile(game));
    }
};

}  // namespace

TEST_F(FileRestartTest, TheIniAndOpenSlotsOfAGameReachTheNextGameOfARestart)
{
    WriteGame("first.win", kFirstGame);
    WriteGame("next.win", kSecondGame);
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
