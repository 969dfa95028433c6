// A game of our builder whose create event, written as bytecode, calls the standard library's
// builtins through the real runner: a text with placeholders, an array sorted and reshaped, a map
// filled and read. Each result is printed, and the test reads the printed lines.
#include "datafile/bytecode_assembler.h"
#include "datafile/writer.h"

#include "shell/startup/game_code_text.h"
#include "shell/startup/runner_main.h"
#include "shell/startup/startup.h"

#include "data_file_image.h"
#include "shell/startup/runner_child_test.h"

#include <gtest/gtest.h>

#include <string>

namespace fs = std::filesystem;

namespace {

// Prints string(format, the value on the stack).

const std::string kStdlibCreateEvent =
    // x={0} y={1} with 3 and 4.
    "push.i 4\nconv.i.v\npush.i 3\nconv.i.v\npush.s \"x={0} y={1}\"\nconv.s.v\ncall.i string 3\n"
    "call.i $PRINT 1\npopz.v\n"
    // self.a := [3, 1, 2] by array_push, sorted ascending.
    "push.i 0\nconv.i.v\ncall.i array_create 1\npop.v.v self.a\n"
    "push.i 2\nconv.i.v\npush.i 1\nconv.i.v\npush.i 3\nconv.i.v\npush.v self.a\ncall.i array_push 4\npopz.v\n"
    "push.i 1\nconv.i.b\nconv.b.v\npush.v self.a\ncall.i array_sort 2\npopz.v\n"
    "push.v self.a\n" +
    PrintFormatted("sorted {0}") +
    // 9 inserted at 1, then the last element popped.
    "push.i 9\nconv.i.v\npush.i 1\nconv.i.v\npush.v self.a\ncall.i array_insert 3\npopz.v\n"
    "push.v self.a\ncall.i array_pop 1\n" +
    PrintFormatted("popped {0}") + "push.v self.a\n" + PrintFormatted("left {0}") +
    // A map: "k" -> 5, then read back.
    "call.i ds_map_create 0\npop.v.v self.m\n"
    "push.i 5\nconv.i.v\npush.s \"k\"\nconv.s.v\npush.v self.m\ncall.i ds_map_add 3\npopz.v\n"
    "push.s \"k\"\nconv.s.v\npush.v self.m\ncall.i ds_map_find_value 2\n" +
    PrintFormatted("found {0}");

class StdlibGameTest : public RunnerChildTest {
protected:
    StdlibGameTest() : RunnerChildTest("ZOROVE_STDLIB_GAME_TEST_FOLDER") {}
};

}  // namespace

TEST_F(StdlibGameTest, ACreateEventBuildsTextSortsAnArrayAndFillsAMap)
{
    datafile::Game game = datafile::MinimalGame();
    const uint32_t create = datafile::AddAssembledCode(game, "create_event", kStdlibCreateEvent);
    game.objects[0]->events.push_back({.type = 0, .subtype = 0, .codeIndex = create});
    WriteImageFile(folder / "game.win", datafile::WriteDataFile(game));
    EXPECT_EXIT(RunRunner({"-headless", "-game", (folder / "game.win").string()}, StartupPhases),
                testing::ExitedWithCode(0), "");
    const std::string debug = Read("debug.txt");
    for (const char* line : {"x=3 y=4", "sorted [ 1,2,3 ]", "popped 3", "left [ 1,9,2 ]", "found 5"})
        EXPECT_NE(debug.find(line), std::string::npos) << line << "\nin:\n" << debug;
}
