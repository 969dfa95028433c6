// An "-exit" restart in one process: the first game ends with a vertex format made and another
// still being built; the second game finds neither, and builds its own format from nothing.

#include "gfx/state/vertex_format.h"
#include "shell/startup/game_code_text.h"
#include "shell/startup/startup.h"

#include "shell/startup/create_event_game.h"
#include "shell/startup/runner_child_test.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

constexpr char kVertexRestartFolder[] = "ZOROVE_VERTEX_FORMAT_RESTART_TEST_FOLDER";

// A format of one position element, ended; then one begun and left unended.
const std::string kFormatsLeftBehind =
    "call.i vertex_format_begin 0\npopz.v\ncall.i vertex_format_add_position 0\npopz.v\n"
    "call.i vertex_format_end 0\npopz.v\n"
    "call.i vertex_format_begin 0\npopz.v\ncall.i vertex_format_add_colour 0\npopz.v\n";

const std::string kOneColourFormat =
    "call.i vertex_format_begin 0\npopz.v\ncall.i vertex_format_add_colour 0\npopz.v\n"
    "call.i vertex_format_end 0\npopz.v\n";

// What the table holds once the second game started and made its format: the first game's format,
// and the second's elements (one, unless the first game's unended format took its element).
void MainInitThenReportFormats()
{
    static int32_t games = 0;
    StartupPhases.mainInit();
    if (++games < 2) return;
    const VertexFormat* second = VertexFormat_Find(kCustomVertexFormatBit | 1);
    std::ofstream(std::filesystem::path(std::getenv(kVertexRestartFolder)) / "formats.txt")
        << (VertexFormat_Find(kCustomVertexFormatBit) != nullptr) << " "
        << (second != nullptr ? second->elementCount : -1);
}

class VertexFormatRestartTest : public RunnerChildTest {
protected:
    VertexFormatRestartTest() : RunnerChildTest(kVertexRestartFolder) {}
};

}  // namespace

TEST_F(VertexFormatRestartTest, ARestartedGameHoldsNoFormatOfTheFirstGame)
{
    WriteCreateEventGame(folder / "first.win", kFormatsLeftBehind);
    WriteCreateEventGame(folder / "next.win", kOneColourFormat);
    RunnerPhases phases = StartupPhases;
    phases.mainInit = MainInitThenReportFormats;
    EXPECT_EXIT(RunRunner({"-headless", "-game", (folder / "first.win").string(), "-exit", (folder / "next.win").string()},
                          phases),
                testing::ExitedWithCode(0), "");
    std::stringstream report;
    report << std::ifstream(folder / "formats.txt").rdbuf();
    EXPECT_EQ(report.str(), "0 1") << "ids go on counting, so the second game's format is the second id";
}
