// CSV text into grids of strings: rows, quoting, ragged rows and refused sizes, and the file read
// from the save area or beside the game.
#include "stdlib/containers/ds_grid_csv.h"

#include "core/text/shared_text.h"
#include "io/sandbox/sandbox_folders_fixture.h"
#include "stdlib/containers/ds_handles.h"
#include "stdlib/containers/ds_teardown.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Rows = std::vector<std::vector<std::string>>;

// The grid's cells row by row; "<0>" for a cell that still holds the grid's default.
Rows GridOf(int32_t handle)
{
    DsMutexLock lock;
    CDS_Grid* grid = DsGrid_Find(handle);
    Rows rows;
    if (grid == nullptr) return rows;
    for (int32_t y = 0; y < grid->height; ++y) {
        rows.emplace_back();
        for (int32_t x = 0; x < grid->width; ++x) {
            const RValue* cell = grid->Cell(x, y);
            rows.back().push_back(RValueKind(cell) == ValueKind_String ? RValueStringText(cell) : "<0>");
        }
    }
    return rows;
}

class CsvGrid : public ::testing::Test {
protected:
    void TearDown() override { Ds_DestroyAll(); }
};

TEST_F(CsvGrid, TextsBecomeGridsOfStrings)
{
    struct Case {
        const char* text;
        Rows grid;
    } cases[] = {
        {"a,b\nc,d\n", {{"a", "b"}, {"c", "d"}}},
        {"a,b\nc,d", {{"a", "b"}, {"c", "d"}}},
        {"a,b\r\nc,d\n\r\n\ne,f", {{"a", "b"}, {"c", "d"}, {"e", "f"}}},
        {"\"x,y\",2\n", {{"x,y", "2"}}},
        {"\"say \"\"hi\"\"\",1", {{"say \"hi\"", "1"}}},
        {"a,b\nc,d,e\nf", {{"a", "b"}, {"c", "d"}, {"f", "<0>"}}},
        {"1.5,-2", {{"1.5", "-2"}}},
        {"caf\xC3\xA9", {{"caf\xC3\xA9"}}},
    };
    for (const Case& c : cases) EXPECT_EQ(GridOf(Csv_GridFromText(c.text)), c.grid) << c.text;
}

TEST_F(CsvGrid, BlankTextGivesNoGrid)
{
    for (const char* text : {"", "\n", "\r\n\n\r"}) EXPECT_EQ(Csv_GridFromText(text), -1) << text;
}

TEST_F(CsvGrid, AGridLargerThanAGridMayBeIsRefused)
{
    // 2^14 columns in the first row and 2^13 rows: 2^27 cells, twice the grid's limit.
    std::string text(size_t(1) << 14, ',');
    text.back() = '\n';
    std::string rows;
    for (int row = 0; row < (1 << 13); ++row) rows += text;
    EXPECT_EQ(Csv_GridFromText(rows), -1);
    DsMutexLock lock;
    EXPECT_EQ(DsGrid_Find(0), nullptr) << "no grid is left behind";
}

TEST_F(CsvGrid, FillingANamelessGridFails)
{
    const std::string_view rows[] = {"a"};
    EXPECT_FALSE(Csv_FillGrid(rows, 1, 12345));
}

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
    WriteFile(saveArea / "scores.csv", "save,2\n");
    EXPECT_EQ(GridOf(Csv_LoadToGrid("scores.csv")), (Rows{{"save", "2"}}));
    EXPECT_EQ(Csv_LoadToGrid("missing.csv"), -1);
}

}  // namespace
