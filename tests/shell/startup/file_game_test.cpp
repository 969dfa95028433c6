// A game of our builder that uses the file builtins through the real runner, on a clock that
// moves only when the runner sleeps: its create event writes an ini and closes it, writes a text
// file, json_encodes a nested map into a file slot and saves a buffer in an asynchronous group;
// its "other" event 72 reads everything back once the save is reported. The test reads the
// printed lines and the files in the save area byte for byte.
#include "datafile/bytecode_assembler.h"
#include "datafile/writer.h"

#include "shell/frame/fake_frame_clock.h"

#include "core/runtime/message_pump.h"
#include "shell/startup/game_code_text.h"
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

// The save has to be reported to the game within this many passes; otherwise kSaveEvent doesn't
// run and its lines are absent from the debug output.
constexpr int32_t kFrames = 6;

// Arguments are pushed last first, so "full", "mode", "video" write the key mode of section video.
// The result of json_encode stays on the stack as the text for file_text_write_string. The last
// number pushed first for buffer_save_async, 8, covers the seven letters of "payload" and its
// closing zero. The save stands between the group's begin and end, which puts data.bin under
// "slot".
const std::string kIniCreateEvent =
    PushText("settings.ini") + CallAndDrop("ini_open", 1) +
    PushText("full") + PushText("mode") + PushText("video") + CallAndDrop("ini_write_string", 3) +
    "push.d 0.5\nconv.d.v\n" + PushText("volume") + PushText("audio") + CallAndDrop("ini_write_real", 3) +
    CallAndDrop("ini_close", 0) +
    PushText("notes.txt") + CallInto("file_text_open_write", 1, "f") +
    PushText("line one") + PushSelf("f") + CallAndDrop("file_text_write_string", 2) +
    PushSelf("f") + CallAndDrop("file_text_writeln", 1) +
    PushText("line two") + PushSelf("f") + CallAndDrop("file_text_write_string", 2) +
    PushSelf("f") + CallAndDrop("file_text_close", 1) +
    CallInto("ds_map_create", 0, "inner") +
    PushInt(3) + PushText("hp") + PushSelf("inner") + CallAndDrop("ds_map_add", 3) +
    CallInto("ds_map_create", 0, "m") +
    PushSelf("inner") + PushText("player") + PushSelf("m") + CallAndDrop("ds_map_add_map", 3) +
    PushText("save.json") + CallInto("file_text_open_write", 1, "j") +
    PushSelf("m") + "call.i json_encode 1\n" + PushSelf("j") + CallAndDrop("file_text_write_string", 2) +
    PushSelf("j") + CallAndDrop("file_text_close", 1) +
    PushInt(1) + PushInt(1) + PushInt(16) + CallInto("buffer_create", 3, "b") +
    PushText("payload") + PushInt(11) + PushSelf("b") + CallAndDrop("buffer_write", 3) +
    PushText("slot") + CallAndDrop("buffer_async_group_begin", 1) +
    PushInt(8) + PushInt(0) + PushText("data.bin") + PushSelf("b") + CallAndDrop("buffer_save_async", 4) +
    CallInto("buffer_async_group_end", 0, "request");

// Runs when the asynchronous save is reported and takes the status from the async_load map. The
// defaults passed to the ini reads, "none" and 0, differ from the written values, so a value that
// wasn't found shows in the printed line. The variable r holds the notes first and the JSON file
// later, each closed before the test moves on.
const std::string kSaveEvent =
    PushText("status") + "push.v builtin.async_load\ncall.i ds_map_find_value 2\n" + ShowValue("saved {0}") +
    PushText("notes.txt") + CallInto("file_text_open_read", 1, "r") +
    PushSelf("r") + "call.i file_text_read_string 1\n" + ShowValue("first {0}") +
    PushSelf("r") + CallAndDrop("file_text_readln", 1) +
    PushSelf("r") + "call.i file_text_read_string 1\n" + ShowValue("second {0}") +
    PushSelf("r") + CallAndDrop("file_text_close", 1) +
    PushText("settings.ini") + CallAndDrop("ini_open", 1) +
    PushText("none") + PushText("mode") + PushText("video") + "call.i ini_read_string 3\n" + ShowValue("mode {0}") +
    PushInt(0) + PushText("volume") + PushText("audio") + "call.i ini_read_real 3\n" + ShowValue("volume {0}") +
    CallAndDrop("ini_close", 0) +
    PushText("save.json") + CallInto("file_text_open_read", 1, "r") +
    PushSelf("r") + "call.i file_text_read_string 1\ncall.i json_decode 1\npop.v.v self.d\n" +
    PushSelf("r") + CallAndDrop("file_text_close", 1) +
    PushText("player") + PushSelf("d") + CallInto("ds_map_find_value", 2, "p") +
    PushText("hp") + PushSelf("p") + "call.i ds_map_find_value 2\n" + ShowValue("hp {0}");

// Stands in for the runner's frame phase and bounds the run: passes 1 to 5 return early, and the
// sixth posts the quit and pumps the messages so that it is handled at once.
void FileGameFrame()
{
    static int32_t frame = 0;
    // Installed ahead of the first pass, so that no pass of the main loop runs on the real clock.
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
    // The events refer to their code by the index returned here, so the code is added to the game
    // before the events that use it.
    const uint32_t create = datafile::AddAssembledCode(game, "create_event", kIniCreateEvent);
    const uint32_t saved = datafile::AddAssembledCode(game, "async_save_load_event", kSaveEvent);
    game.objects[0]->events.push_back({.type = 0, .subtype = 0, .codeIndex = create});
    game.objects[0]->events.push_back({.type = 7, .subtype = 72, .codeIndex = saved});
    WriteImageFile(folder / "game.win", datafile::WriteDataFile(game));
    // A copy of the start-up phases with only the frame step replaced; the rest of the run goes
    // through the runner's own phases.
    RunnerPhases phases = StartupPhases;
    phases.runFrame = FileGameFrame;
    // The runner ends its process, so it runs in a child; the checks below read the files that
    // child left behind.
    EXPECT_EXIT(RunRunner({"-game", (folder / "game.win").string()}, phases), testing::ExitedWithCode(0), "");

    const std::string debug = Read("debug.txt");
    // The line end in each text pins the whole value, so "hp 3" would not be satisfied by "hp 30".
    // The order of the lines is not checked.
    for (const char* line : {"saved 1\n", "first line one\n", "second line two\n", "mode full\n", "volume 0.50\n", "hp 3\n"})
        EXPECT_NE(debug.find(line), std::string::npos) << line << "\nin:\n" << debug;
    // The audio section is expected first although the game writes video first, and the real 0.5
    // is stored with six decimals in quotes.
    EXPECT_EQ(Saved("settings.ini"), "[audio]\r\nvolume=\"0.500000\"\r\n[video]\r\nmode=\"full\"\r\n");
    // Only the first line was followed by file_text_writeln, so the file ends without a line
    // break.
    EXPECT_EQ(Saved("notes.txt"), "line one\r\nline two");
    EXPECT_EQ(Saved("save.json"), "{ \"player\": { \"hp\": 3.0 } }");
    // The explicit length keeps the closing zero byte in the comparison, which a plain string
    // literal would lose.
    EXPECT_EQ(Saved("slot/data.bin"), std::string("payload\0", 8));
}
