// A game of our builder whose create event, written as bytecode, reads the command line, unpacks
// an archive shipped beside it and loads a CSV file into a grid through the real runner. Each
// result is printed, and the test reads the printed lines.
#include "datafile/bytecode_assembler.h"
#include "datafile/writer.h"

#include "shell/startup/game_code_text.h"
#include "shell/startup/runner_main.h"
#include "shell/startup/startup.h"

#include "data_file_image.h"
#include "shell/startup/runner_child_test.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

const std::string kFileBuiltinsCreateEvent =
    "call.i parameter_count 0\n" + PrintFormatted("count {0}") +
    "push.i 0\nconv.i.v\ncall.i parameter_string 1\n" + PrintFormatted("program {0}") +
    "push.i 8\nconv.i.v\ncall.i parameter_string 1\n" + PrintFormatted("extra {0}") +
    "push.s \"out\"\nconv.s.v\npush.s \"pack.zip\"\nconv.s.v\ncall.i zip_unzip 2\n" + PrintFormatted("unzipped {0}") +
    "push.s \"grid.csv\"\nconv.s.v\ncall.i load_csv 1\npop.v.v self.g\n"
    "push.i 1\nconv.i.v\npush.i 1\nconv.i.v\npush.v self.g\ncall.i ds_grid_get 3\n" + PrintFormatted("cell {0}");

class FileBuiltinsGameTest : public RunnerChildTest {
protected:
    FileBuiltinsGameTest() : RunnerChildTest("ZOROVE_FILE_BUILTINS_GAME_TEST_FOLDER") {}
};

}  // namespace

TEST_F(FileBuiltinsGameTest, ACreateEventReadsTheCommandLineUnpacksAnArchiveAndLoadsACsvFile)
{
    datafile::Game game = datafile::MinimalGame();
    const uint32_t create = datafile::AddAssembledCode(game, "create_event", kFileBuiltinsCreateEvent);
    game.objects[0]->events.push_back({.type = 0, .subtype = 0, .codeIndex = create});
    WriteImageFile(folder / "game.win", datafile::WriteDataFile(game));
    int error = 0;
    zip_t* archive = zip_open((folder / "pack.zip").c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(archive, nullptr);
    static const char kEntry[] = "unpacked";
    zip_file_add(archive, "inner/file.txt", zip_source_buffer(archive, kEntry, sizeof kEntry - 1, 0), 0);
    zip_close(archive);
    std::ofstream(folder / "grid.csv") << "name,score\nkiwa,42\n";
    EXPECT_EXIT(RunRunner({"-headless", "-game", (folder / "game.win").string(), "extra-token"}, StartupPhases),
                testing::ExitedWithCode(0), "");
    const std::string debug = Read("debug.txt");
    // The runner of the test adds its five tokens in front: the program and the two output files.
    for (const char* line : {"count 9", "program zorove", "extra extra-token", "unzipped 1", "cell 42"})
        EXPECT_NE(debug.find(line), std::string::npos) << line << "\nin:\n" << debug;
}
