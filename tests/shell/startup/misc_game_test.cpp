// A game of our builder whose create event, written as bytecode, uses the miscellaneous module
// through the real runner, headless: a variable reached by name, a date in UTC, an alarm, the
// game speed and a debug line with placeholders; and, with a window, a GIF recorded from a
// surface into the save area.
#include "datafile/bytecode_assembler.h"
#include "datafile/writer.h"

#include "shell/frame/fake_frame_clock.h"

#include "core/runtime/message_pump.h"
#include "shell/startup/game_code_text.h"
#include "shell/startup/runner_main.h"
#include "shell/startup/startup.h"
#include "shell/window/main_window.h"

#include "data_file_image.h"
#include "shell/startup/runner_child_test.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <string>

namespace {

// Arguments are pushed last first.
const std::string kMiscCreateEvent =
    PushInt(7) + PushText("hp") + PushInt(-1) + "call.i variable_instance_set 3\npopz.v\n" +
    PushText("hp") + PushInt(-1) + "call.i variable_instance_get 2\n" + ShowValue("hp {0}") +
    PushInt(1) + "call.i date_set_timezone 1\npopz.v\n" +
    PushInt(0) + PushInt(30) + PushInt(13) + PushInt(29) + PushInt(2) + PushInt(2024) + "call.i date_create_datetime 6\n" +
    "call.i date_get_hour 1\n" + ShowValue("hour {0}") +
    PushInt(42) + PushInt(3) + "call.i alarm_set 2\npopz.v\n" +
    PushInt(3) + "call.i alarm_get 1\n" + ShowValue("alarm {0}") +
    PushInt(0) + PushInt(50) + "call.i game_set_speed 2\npopz.v\n" +
    PushInt(1) + "call.i game_get_speed 1\n" + ShowValue("microseconds {0}");

// A red surface, one frame of it in a fixed-palette GIF, saved as clip.gif.
const std::string kRecordEvent =
    PushInt(16) + PushInt(16) + "call.i surface_create 2\npop.v.v self.s\n" +
    "push.v self.s\ncall.i surface_set_target 1\npopz.v\n" +
    PushInt(0x0000FF) + "call.i draw_clear 1\npopz.v\ncall.i surface_reset_target 0\npopz.v\n" +
    PushInt(16) + PushInt(16) + "call.i gif_open 2\npop.v.v self.g\n" +
    PushInt(0) + PushInt(0) + PushInt(0) + PushInt(5) + "push.v self.s\npush.v self.g\ncall.i gif_add_surface 6\n" + ShowValue("added {0}") +
    PushText("clip.gif") + "push.v self.g\ncall.i gif_save 2\n" + ShowValue("saved {0}");

void RecordFrame()
{
    static int32_t frame = 0;
    if (frame == 0) FakeFrameClock::Install();
    MainLoopPass();
    if (++frame < 2) return;
    PostQuitToMainWindow();
    PumpMessages();
}

class MiscGameTest : public RunnerChildTest {
protected:
    MiscGameTest() : RunnerChildTest("ZOROVE_MISC_GAME_TEST_FOLDER") {}
};

}  // namespace

TEST_F(MiscGameTest, AScriptReachesVariablesDatesAlarmsAndTheSpeed)
{
    datafile::Game game = datafile::MinimalGame();
    const uint32_t create = datafile::AddAssembledCode(game, "create_event", kMiscCreateEvent);
    game.objects[0]->events.push_back({.type = 0, .subtype = 0, .codeIndex = create});
    WriteImageFile(folder / "game.win", datafile::WriteDataFile(game));
    EXPECT_EXIT(RunRunner({"-headless", "-game", (folder / "game.win").string()}, StartupPhases),
                testing::ExitedWithCode(0), "");
    const std::string debug = Read("debug.txt");
    for (const char* line : {"hp 7\n", "hour 13\n", "alarm 42\n", "microseconds 20000\n"})
        EXPECT_NE(debug.find(line), std::string::npos) << line << "\nin:\n" << debug;
}

// The headless switch starts the run with the collector switched off; the game may switch it on.
TEST_F(MiscGameTest, AHeadlessGameStartsWithTheCollectorOff)
{
    const std::string create = "call.i gc_is_enabled 0\n" + ShowValue("collector {0}") + PushInt(1) +
                               "call.i gc_enable 1\npopz.v\ncall.i gc_is_enabled 0\n" + ShowValue("collector {0}");
    datafile::Game game = datafile::MinimalGame();
    const uint32_t code = datafile::AddAssembledCode(game, "create_event", create);
    game.objects[0]->events.push_back({.type = 0, .subtype = 0, .codeIndex = code});
    WriteImageFile(folder / "game.win", datafile::WriteDataFile(game));
    EXPECT_EXIT(RunRunner({"-headless", "-game", (folder / "game.win").string()}, StartupPhases),
                testing::ExitedWithCode(0), "");
    const std::string debug = Read("debug.txt");
    const size_t first = debug.find("collector ");
    ASSERT_NE(first, std::string::npos) << debug;
    EXPECT_EQ(debug.substr(first, debug.rfind("collector ") + 12 - first), "collector 0\ncollector 1\n") << debug;
}

TEST_F(MiscGameTest, AScriptRecordsASurfaceIntoAGifFile)
{
    datafile::Game game = datafile::MinimalGame();
    const uint32_t create = datafile::AddAssembledCode(game, "create_event", kRecordEvent);
    game.objects[0]->events.push_back({.type = 0, .subtype = 0, .codeIndex = create});
    WriteImageFile(folder / "game.win", datafile::WriteDataFile(game));
    RunnerPhases phases = StartupPhases;
    phases.runFrame = RecordFrame;
    EXPECT_EXIT(RunRunner({"-game", (folder / "game.win").string()}, phases), testing::ExitedWithCode(0), "");
    const std::string debug = Read("debug.txt");
    for (const char* line : {"added 0\n", "saved 0\n"})
        EXPECT_NE(debug.find(line), std::string::npos) << line << "\nin:\n" << debug;
    std::stringstream file;
    file << std::ifstream(folder / "data" / "Minimal" / "clip.gif", std::ios::binary).rdbuf();
    const std::string gif = file.str();
    // Header, screen and global palette (781 bytes), the frame's blocks, its local palette and a
    // raster of one colour, and the trailer.
    EXPECT_GT(gif.size(), 781u + 19u + 8u + 10u + 768u);
    EXPECT_LT(gif.size(), 2000u);
    EXPECT_EQ(gif.substr(0, 6), "GIF89a");
    EXPECT_EQ(gif.empty() ? 0 : uint8_t(gif.back()), 0x3B);
}
