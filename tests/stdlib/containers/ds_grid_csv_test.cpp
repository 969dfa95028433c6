// CSV text into grids of strings: rows, quoting, ragged rows and refused sizes.
#include "stdlib/containers/ds_grid_csv.h"

#include "stdlib/containers/ds_handles.h"
#include "stdlib/containers/ds_teardown.h"
#include "stdlib/containers/grid_rows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class CsvGrid : public ::testing::Test {
protected:
    // Frees the grids a test left, so the next one starts with none and the lookup of handle 0
    // below can expect nothing.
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
    // The first row fixes the width: in the ragged text the third field, e, is dropped, and the
    // field missing after f is listed as <0>.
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
    // The last comma becomes the line end, leaving 2^14 - 1 commas and so 2^14 empty fields.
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
    // This test creates no grid, so the handle names nothing and the fill answers false.
    EXPECT_FALSE(Csv_FillGrid(rows, 1, 12345));
}

}  // namespace
