// A game of our builder that uses the file builtins through the real runner, on a clock that
// moves only when the runner sleeps: its create event writes an ini and closes it, writes a text
// file, json_encodes a nested map into a file slot and saves a buffer in an asynchronous group;
// its "other" event 72 reads everything back once the save is reported. The test reads the
// printed lines and the files in the save area byte for byte.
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
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int32_t kFrames = 6;

std::string Int(int value) { return "push.i " + std::to_string(value) + "\nconv.i.v\n"; }
std::string Text(const char* text) { return std::string("push.s \"") + text + "\"\nconv.s.v\n"; }
std::string Self(const char* name) { return std::string("push.v self.") + name + "\n"; }
// Calls a builtin on the pushed arguments (pushed last first) and drops its result.
std::string Do(const char* name, int argc) { return "call.i " + std::string(name) + " " + std::to_string(argc) + "\npopz.v\n"; }
std::string Keep(const char* name, int argc, const char* into)
{
    return "call.i " + std::string(name) + " " + std::to_string(argc) + "\npop.v.v self." + into + "\n";
}
// Prints show_debug_message(format, the value on the stack).
std::string Show(const char* format) { return Text(format) + "call.i show_debug_message 2\npopz.v\n"; }

const std::string kCreateEvent =
    Text("settings.ini") + Do("ini_open", 1) +
    Text("full") + Text("mode") + Text("video") + Do("ini_write_string", 3) +
    "push.d 0.5\nconv.d.v\n" + Text("volume") + Text("audio") + Do("ini_write_real", 3) +
    Do("ini_close", 0) +
    Text("notes.txt") + Keep("file_text_open_write", 1, "f") +
    Text("line one") + Self("f") + Do("file_text_write_string", 2) +
    Self("f") + Do("file_text_writeln", 1) +
    Text("line two") + Self("f") + Do("file_text_write_string", 2) +
    Self("f") + Do("file_text_close", 1) +
    Keep("ds_map_create", 0, "inner") +
    Int(3) + Text("hp") + Self("inner") + Do("ds_map_add", 3) +
    Keep("ds_map_create", 0, "m") +
    Self("inner") + Text("player") + Self("m") + Do("ds_map_add_map", 3) +
    Text("save.json") + Keep("file_text_open_write", 1, "j") +
    Self("m") + "call.i json_encode 1\n" + Self("j") + Do("file_text_write_string", 2) +
    Self("j") + Do("file_text_close", 1) +
    Int(1) + Int(1) + Int(16) + Keep("buffer_create", 3, "b") +
    Text("payload") + Int(11) + Self("b") + Do("buffer_write", 3) +
    Text("slot") + Do("buffer_async_group_begin", 1) +
    Int(8) + Int(0) + Text("data.bin") + Self("b") + Do("buffer_save_async", 4) +
    Keep("buffer_async_group_end", 0, "request");

const std::string kSaveEvent =
    Text("status") + "push.v builtin.async_load\ncall.i ds_map_find_value 2\n" + Show("saved {0}") +
    Text("notes.txt") + Keep("file_text_open_read", 1, "r") +
    Self("r") + "call.i file_text_read_string 1\n" + Show("first {0}") +
    Self("r") + Do("file_text_readln", 1) +
    Self("r") + "call.i file_text_read_string 1\n" + Show("second {0}") +
    Self("r") + Do("file_text_close", 1) +
    Text("settings.ini") + Do("ini_open", 1) +
    Text("none") + Text("mode") + Text("video") + "call.i ini_read_string 3\n" + Show("mode {0}") +
    Int(0) + Text("volume") + Text("audio") + "call.i ini_read_real 3\n" + Show("volume {0}") +
    Do("ini_close", 0) +
    Text("save.json") + Keep("file_text_open_read", 1, "r") +
    Self("r") + "call.i file_text_read_string 1\ncall.i json_decode 1\npop.v.v self.d\n" +
    Self("r") + Do("file_text_close", 1) +
    Text("player") + Self("d") + Keep("ds_map_find_value", 2, "p") +
    Text("hp") + Self("p") + "call.i ds_map_find_value 2\n" + Show("hp {0}");

void FileGameFrame()
{
    static int32_t frame = 0;
    if (frame == 0) FakeFrameClock::Install();
    MainLoopPass();
    if (++frame < kFrames) return;
    PostQuitToMainWindow();
    PumpMessages();
}

class FileGameTest : public RunnerChildTest {
protected:
    FileGameTest() : RunnerChildTest("ZOROVE_FILE_GAME_TEST_FOLDER") {}
};

}  // namespace

TEST_F(FileGameTest, AGameWritesItsFilesAndReadsThemBackOnceTheSaveIsReported)
{
    datafile::Game game = datafile::MinimalGame();
    const uint32_t create = datafile::AddAssembledCode(game, "create_event", kCreateEvent);
    const uint32_t saved = datafile::AddAssembledCode(game, "async_save_load_event", kSaveEvent);
    game.objects[0]->events.push_back({.type = 0, .subtype = 0, .codeIndex = create});
    game.objects[0]->events.push_back({.type = 7, .subtype = 72, .codeIndex = saved});
    WriteImageFile(folder / "game.win", datafile::WriteDataFile(game));
    RunnerPhases phases = StartupPhases;
    phases.runFrame = FileGameFrame;
    EXPECT_EXIT(RunRunner({"-game", (folder / "game.win").string()}, phases), testing::ExitedWithCode(0), "");

    const std::string debug = Read("debug.txt");
    for (const char* line : {"saved 1\n", "first line one\n", "second line two\n", "mode full\n", "volume 0.50\n", "hp 3\n"})
        EXPECT_NE(debug.find(line), std::string::npos) << line << "\nin:\n" << debug;
    EXPECT_EQ(Saved("settings.ini"), "[audio]\r\nvolume=\"0.500000\"\r\n[video]\r\nmode=\"full\"\r\n");
    EXPECT_EQ(Saved("notes.txt"), "line one\r\nline two");
    EXPECT_EQ(Saved("save.json"), "{ \"player\": { \"hp\": 3.0 } }");
    EXPECT_EQ(Saved("slot/data.bin"), std::string("payload\0", 8));
}
