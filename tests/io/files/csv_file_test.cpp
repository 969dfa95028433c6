// CSV files read into grids from the save area or beside the game.
#include "io/files/csv_file.h"

#include "io/sandbox/sandbox_folders_fixture.h"
#include "stdlib/containers/ds_teardown.h"
#include "stdlib/containers/grid_rows.h"

#include <gtest/gtest.h>

namespace {

// The grids a test loads outlive it unless they are destroyed here, before the folders go.
class CsvFile : public SandboxFolders {
protected:
    void TearDown() override
    {
        Ds_DestroyAll();
        SandboxFolders::TearDown();
    }
};

TEST_F(CsvFile, TheSaveAreaComesBeforeTheGamesFolder)
{
    WriteFile(game / "scores.csv", "game,1\n");
    EXPECT_EQ(GridOf(Csv_LoadToGrid("scores.csv")), (Rows{{"game", "1"}}));
    // The same name is looked up afresh at each load, so the new copy hides the game's at once.
    WriteFile(saveArea / "scores.csv", "save,2\n");
    EXPECT_EQ(GridOf(Csv_LoadToGrid("scores.csv")), (Rows{{"save", "2"}}));
    EXPECT_EQ(Csv_LoadToGrid("missing.csv"), -1);
}

}  // namespace
