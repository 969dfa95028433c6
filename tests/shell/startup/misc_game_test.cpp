// A game of our builder whose create event, written as bytecode, uses the miscellaneous module
// through the real runner, headless: a variable reached by name, a date in UTC, an alarm, the
// game speed and a debug line with placeholders.
#include "datafile/bytecode_assembler.h"
#include "datafile/writer.h"

#include "shell/startup/runner_main.h"
#include "shell/startup/startup.h"

#include "data_file_image.h"
#include "shell/startup/runner_child_test.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Int(int value) { return "push.i " + std::to_string(value) + "\nconv.i.v\n"; }
std::string Text(const char* text) { return std::string("push.s \"") + text + "\"\nconv.s.v\n"; }

// Prints show_debug_message(format, the value on the stack).
std::string Show(const char* format)
{
    return Text(format) + "call.i show_debug_message 2\npopz.v\n";
}

// Arguments are pushed last first.
const std::string kCreateEvent =
    Int(7) + Text("hp") + Int(-1) + "call.i variable_instance_set 3\npopz.v\n" +
    Text("hp") + Int(-1) + "call.i variable_instance_get 2\n" + Show("hp {0}") +
    Int(1) + "call.i date_set_timezone 1\npopz.v\n" +
    Int(0) + Int(30) + Int(13) + Int(29) + Int(2) + Int(2024) + "call.i date_create_datetime 6\n" +
    "call.i date_get_hour 1\n" + Show("hour {0}") +
    Int(42) + Int(3) + "call.i alarm_set 2\npopz.v\n" +
    Int(3) + "call.i alarm_get 1\n" + Show("alarm {0}") +
    Int(0) + Int(50) + "call.i game_set_speed 2\npopz.v\n" +
    Int(1) + "call.i game_get_speed 1\n" + Show("microseconds {0}");

class MiscGameTest : public RunnerChildTest {
protected:
    MiscGameTest() : RunnerChildTest("ZOROVE_MISC_GAME_TEST_FOLDER") {}
};

}  // namespace

TEST_F(MiscGameTest, AScriptReachesVariablesDatesAlarmsAndTheSpeed)
{
    datafile::Game game = datafile::MinimalGame();
    const uint32_t create = datafile::AddAssembledCode(game, "create_event", kCreateEvent);
    game.objects[0]->events.push_back({.type = 0, .subtype = 0, .codeIndex = create});
    WriteImageFile(folder / "game.win", datafile::WriteDataFile(game));
    EXPECT_EXIT(RunRunner({"-headless", "-game", (folder / "game.win").string()}, StartupPhases),
                testing::ExitedWithCode(0), "");
    const std::string debug = Read("debug.txt");
    for (const char* line : {"hp 7\n", "hour 13\n", "alarm 42\n", "microseconds 20000\n"})
        EXPECT_NE(debug.find(line), std::string::npos) << line << "\nin:\n" << debug;
}
