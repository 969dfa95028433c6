/*
 * Drives CDS_Grid objects directly, without the builtin table, on grids whose answers can be
 * worked out by hand or by a plain model. A test builds a grid, fills it with ApplyOp, Clear or
 * direct cell writes, runs an operation and reads the cells back. ErrorsOf and PrintedBy capture
 * what an operation reports, so a refusal is checked together with the state it must leave alone.
 * The cell at (x, y) sits at index x + y * width of the grid's array, which the random test relies
 * on when it compares whole grids.
 */
#include "stdlib/containers/ds_grid.h"
#include "core/text/shared_text.h"
#include "stdlib/containers/ds_handles.h"

#include "ds_test_support.h"
#include "error_capture.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

class DsGridTest : public DsTest {};

// The cells (x, y) a disk touches, marked by a set over a zero grid.
std::vector<std::pair<int, int>> DiskCells(CDS_Grid& grid, double x, double y, double r)
{
    const RValue zero = Real(0), one = Real(1);
    // Callers reuse one grid for many disks, so marks of the previous disk must go first or they
    // would be read as cells of this one.
    grid.Clear(&zero);
    grid.DiskOp(DsGridOp_Set, x, y, r, &one);
    std::vector<std::pair<int, int>> cells;
    // Cells are gathered by x and then by y; the expected lists must use the same order, as
    // vectors compare element by element.
    for (int cx = 0; cx < grid.width; ++cx)
        for (int cy = 0; cy < grid.height; ++cy)
            if (IsReal(grid.Cell(cx, cy), 1)) cells.push_back({cx, cy});
    return cells;
}

// Gives the cell at (x, y) the value x + 10 * y, so (3, 1) holds 13. Up to ten columns wide, no
// two cells are equal, and a misplaced cell shows where it came from.
void Fill(CDS_Grid& grid)
{
    for (int x = 0; x < grid.width; ++x)
        for (int y = 0; y < grid.height; ++y) {
            const RValue value = Real(x + 10 * y);
            grid.ApplyOp(DsGridOp_Set, grid.Cell(x, y), &value);
        }
}

}  // namespace

TEST_F(DsGridTest, DisksTakeTheCellsWithinTheRadius)
{
    CDS_Grid grid(6, 6);
    using Cells = std::vector<std::pair<int, int>>;
    const double huge = 1e300, nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(DiskCells(grid, 2, 3, 0), (Cells{{2, 3}}));
    // The nearest cells, such as (2, 2), lie at a squared distance of 0.5, past the squared radius
    // of 0.25, so a disk between cells can be empty.
    EXPECT_EQ(DiskCells(grid, 2.5, 2.5, 0.5), Cells{});
    EXPECT_EQ(DiskCells(grid, 0, 0, 1), (Cells{{0, 0}, {0, 1}, {1, 0}}));
    // A NaN radius or centre must touch nothing: a comparison with NaN is false, so no cell can
    // count as within the radius.
    EXPECT_EQ(DiskCells(grid, 2, 2, nan), Cells{});
    EXPECT_EQ(DiskCells(grid, nan, 2, 1), Cells{});
    EXPECT_EQ(DiskCells(grid, 2, 2, huge).size(), 36u) << "bounds clamp before they are converted";
    EXPECT_EQ(DiskCells(grid, -huge, 2, 1), Cells{});
    // The squared radius is 1 here, so a distance test alone would mark the five cells around (2,
    // 2); a negative radius has to give no cells.
    EXPECT_EQ(DiskCells(grid, 2, 2, -1), Cells{});
}

TEST_F(DsGridTest, DiskSumCountsRealsWhileTheRegionSumReadsEveryCell)
{
    ErrorsShown shown;
    CDS_Grid grid(3, 1);
    const RValue one = Real(1), two = Real(2);
    Text text("x");
    grid.ApplyOp(DsGridOp_Set, grid.Cell(0, 0), &one);
    grid.ApplyOp(DsGridOp_Set, grid.Cell(1, 0), &two);
    grid.ApplyOp(DsGridOp_Set, grid.Cell(2, 0), &text.value);
    // The disk covers all three cells, yet the text adds nothing: 1 + 2 = 3.
    EXPECT_EQ(grid.GetDiskSum(1, 0, 1), 3);
    double sum = 0;
    EXPECT_NE(ErrorsOf([&] { sum = grid.GetSum(0, 0, 2, 0); }), "") << "the string is a type error";
    // The mean divides by the two reals, 3 / 2, and not by the three cells of the region.
    EXPECT_EQ(grid.GetMean(0, 0, 2, 0), 1.5);
    const RValue integer = Typed(ValueKind_Int32, 4);
    grid.ApplyOp(DsGridOp_Set, grid.Cell(0, 0), &integer);
    grid.ApplyOp(DsGridOp_Set, grid.Cell(1, 0), &integer);
    // Both cells now hold an int32 of 4, which is not a real, so there is nothing to average and
    // the answer is 0 instead of 4.
    EXPECT_EQ(grid.GetMean(0, 0, 1, 0), 0) << "only reals count";
}

TEST_F(DsGridTest, CopyOntoAnOverlappingPlaceReadsEverySourceCellFirst)
{
    CDS_Grid grid(6, 2);
    Fill(grid);
    // Columns 0 to 3 of row 0 move one to the right, onto themselves. Copying left to right in
    // place would spread the first 0 over the row; column 5 is outside the target and keeps its 5.
    grid.GridRegionOp(DsGridOp_Set, &grid, 0, 0, 3, 0, 1, 0);
    std::vector<double> row;
    for (int x = 0; x < 6; ++x) row.push_back(grid.Cell(x, 0)->real);
    EXPECT_EQ(row, (std::vector<double>{0, 0, 1, 2, 3, 5}));
    // Column 2 would land at x = -1 and is dropped, so column 3 lands at x = 0 and cell (0, 1)
    // takes 3 + 10 = 13.
    grid.GridRegionOp(DsGridOp_Set, &grid, 2, 0, 5, 1, -1, 0);
    EXPECT_EQ(grid.Cell(0, 1)->real, 13) << "a negative position drops the cells left of the grid";
}

TEST_F(DsGridTest, ResizeKeepsTheSharedCells)
{
    CDS_Grid grid(3, 3);
    Fill(grid);
    // The grid gets narrower and taller at once. Row 1 starts at index 3 before and at index 2
    // after, so the shared cells must be moved by their coordinates, not kept by index.
    grid.Resize(2, 4);
    EXPECT_EQ(grid.width, 2);
    EXPECT_EQ(grid.height, 4);
    for (int x = 0; x < 2; ++x)
        for (int y = 0; y < 3; ++y) EXPECT_TRUE(IsReal(grid.Cell(x, y), x + 10 * y));
    EXPECT_TRUE(IsReal(grid.Cell(0, 3), 0) && IsReal(grid.Cell(1, 3), 0));
    grid.SetSize(0, 5);
    EXPECT_EQ(grid.width, 0);
    EXPECT_EQ(grid.cells, nullptr);
    // With one side 0 the cell array is null, and a shuffle must cope with having nothing to move.
    grid.Shuffle();
}

TEST_F(DsGridTest, MaximumOverMixedCellsWarnsOnce)
{
    CDS_Grid grid(1, 3);
    const RValue one = Real(1), five = Real(5);
    Text text("x");
    grid.ApplyOp(DsGridOp_Set, grid.Cell(0, 0), &one);
    grid.ApplyOp(DsGridOp_Set, grid.Cell(0, 1), &text.value);
    grid.ApplyOp(DsGridOp_Set, grid.Cell(0, 2), &five);
    Held best;
    const std::string printed = PrintedBy([&] { grid.GetMax(&best.value, 0, 0, 0, 2); });
    EXPECT_EQ(printed, "Warning:: ds_grid_get_max called on grid with mix of strings and numerical values\n");
    EXPECT_TRUE(IsReal(&best.value, 5)) << "the text fails to convert and is not taken over 1";
    Held untouched;
    // The region lies wholly outside the 1 x 3 grid, so there is no cell to take and the result
    // stays undefined.
    grid.GetMin(&untouched.value, 5, 5, 7, 7);
    EXPECT_EQ(RValueKind(&untouched.value), ValueKind_Undefined);
}

TEST_F(DsGridTest, AddJoinsTextsAndMultiplyLeavesThem)
{
    CDS_Grid grid(1, 1);
    Text ab("ab"), cd("cd");
    const RValue two = Real(2);
    RValue* cell = grid.Cell(0, 0);
    grid.ApplyOp(DsGridOp_Set, cell, &ab.value);
    grid.ApplyOp(DsGridOp_Add, cell, &cd.value);
    EXPECT_EQ(TextOf(cell), "abcd");
    grid.ApplyOp(DsGridOp_Multiply, cell, &two);
    EXPECT_EQ(TextOf(cell), "abcd");
    // Adding a number to a text does not join them: the number replaces the text, and the next
    // multiplication works on 2.
    grid.ApplyOp(DsGridOp_Add, cell, &two);
    EXPECT_TRUE(IsReal(cell, 2));
    grid.ApplyOp(DsGridOp_Multiply, cell, &two);
    EXPECT_TRUE(IsReal(cell, 4));

    std::string longText(3000, 'y');
    Text longer(longText.c_str());
    grid.ApplyOp(DsGridOp_Set, cell, &longer.value);
    grid.ApplyOp(DsGridOp_Add, cell, &longer.value);
    EXPECT_EQ(TextOf(cell).size(), 6000u) << "no formatting buffer cuts the text";
}

TEST_F(DsGridTest, SizesPastTheCapAreRefusedAndLeaveTheGrid)
{
    ErrorsShown shown;
    CDS_Grid grid(2, 2);
    // Neither side is extreme, but their product of 2^27 cells passes the cap.
    EXPECT_TRUE(Mentions(ErrorsOf([&] { grid.Resize(1 << 14, 1 << 13); }), "Grid size [16384,8192]"));
    EXPECT_EQ(grid.width, 2);
    EXPECT_NE(grid.cells, nullptr);
    // The product must be taken in more than 32 bits: the low 32 bits of (2^31 - 1) squared are 1,
    // which would pass as a tiny grid.
    EXPECT_NE(ErrorsOf([&] { grid.SetSize(INT32_MAX, INT32_MAX); }), "");
    EXPECT_EQ(grid.height, 2);
    int32_t handle = 0;
    // Likewise 2^40 has low 32 bits of 0. A refused creation answers -1 in place of a handle.
    EXPECT_NE(ErrorsOf([&] { handle = DsGrid_Create(1 << 20, 1 << 20); }), "");
    EXPECT_EQ(handle, -1);
}

TEST_F(DsGridTest, SortMovesWholeRowsByOneColumn)
{
    CDS_Grid grid(2, 3);
    for (int y = 0; y < 3; ++y) {
        // Column 0 holds the keys 0, 9, 2 and column 1 the tags 100, 101, 102, so each tag tells
        // which row its key came from.
        const RValue key = Real(y == 1 ? 9 : y), tag = Real(100 + y);
        grid.ApplyOp(DsGridOp_Set, grid.Cell(0, y), &key);
        grid.ApplyOp(DsGridOp_Set, grid.Cell(1, y), &tag);
    }
    // Descending by column 0 gives 9, 2, 0, and the tags must follow as 101, 102, 100.
    grid.Sort(0, -1);
    EXPECT_TRUE(IsReal(grid.Cell(0, 0), 9) && IsReal(grid.Cell(1, 0), 101));
    EXPECT_TRUE(IsReal(grid.Cell(0, 2), 0) && IsReal(grid.Cell(1, 2), 100));
    // Column 5 does not exist, so nothing moves; an ascending sort by column 0 would have put 0 on
    // top.
    grid.Sort(5, 1);
    EXPECT_TRUE(IsReal(grid.Cell(0, 0), 9));
}

// The searches walk rows in memory order but answer the first equal cell in column order (least x,
// then least y); the copies onto the grid itself walk rows too. Seeded random grids of few
// distinct values, random regions, disks and offsets, each answer checked against a walk of the
// cells in column order, and each copy against one made from a snapshot of the grid.
TEST_F(DsGridTest, RowWalksAgreeWithAColumnOrderModelOnRandomGrids)
{
    // The seed is fixed so that a failing scene number can be reproduced.
    std::mt19937 random(0x6121D);
    const auto below = [&](int n) { return int(random() % uint32_t(n)); };
    for (int scene = 0; scene < 400; ++scene) {
        const int width = 1 + below(9), height = 1 + below(9);
        CDS_Grid grid(width, height);
        for (int x = 0; x < width; ++x)
            for (int y = 0; y < height; ++y) *grid.Cell(x, y) = Real(below(4));
        const RValue wanted = Real(below(4));
        // Corners run from -2 to one past the last column or row plus one, in either order, so
        // regions come out swapped, clipped or wholly outside.
        const int x1 = below(width + 4) - 2, y1 = below(height + 4) - 2, x2 = below(width + 4) - 2, y2 = below(height + 4) - 2;
        int modelX = -1, modelY = -1;
        // Testing modelX in both loops stops the walk at the first match, which is the one with
        // the least x and then the least y.
        for (int x = std::max(std::min(x1, x2), 0); x <= std::min(std::max(x1, x2), width - 1) && modelX < 0; ++x)
            for (int y = std::max(std::min(y1, y2), 0); y <= std::min(std::max(y1, y2), height - 1) && modelX < 0; ++y)
                if (grid.Cell(x, y)->real == wanted.real) modelX = x, modelY = y;
        // These start at 0, not -1, so on a miss the search itself must write -1 to both.
        int foundX = 0, foundY = 0;
        EXPECT_EQ(grid.ValueFind(x1, y1, x2, y2, &wanted, &foundX, &foundY), modelX >= 0);
        EXPECT_EQ(std::make_pair(foundX, foundY), std::make_pair(modelX, modelY)) << "scene " << scene;
        // Quarter steps are exact in binary, as are their squares here, so cells lying exactly on
        // the edge of a disk compare the same in the model and in the grid.
        const double cx = below(width * 4) / 4.0 - 1, cy = below(height * 4) / 4.0 - 1, r = below(24) / 4.0;
        modelX = modelY = -1;
        for (int x = 0; x < width && modelX < 0; ++x)
            for (int y = 0; y < height && modelX < 0; ++y)
                if (r * r >= (x - cx) * (x - cx) + (y - cy) * (y - cy) && grid.Cell(x, y)->real == wanted.real) modelX = x, modelY = y;
        EXPECT_EQ(grid.ValueDiskFind(cx, cy, r, &wanted, &foundX, &foundY), modelX >= 0);
        EXPECT_EQ(std::make_pair(foundX, foundY), std::make_pair(modelX, modelY)) << "disk scene " << scene;
        std::vector<double> before(size_t(width * height)), after = before;
        for (int i = 0; i < width * height; ++i) before[size_t(i)] = after[size_t(i)] = grid.cells[i].real;
        // Positions from -1 to the full width or height let the copy hang over either edge or miss
        // the grid altogether.
        const int xpos = below(width + 2) - 1, ypos = below(height + 2) - 1;
        for (int x = std::max(std::min(x1, x2), 0); x <= std::min(std::max(x1, x2), width - 1); ++x)
            for (int y = std::max(std::min(y1, y2), 0); y <= std::min(std::max(y1, y2), height - 1); ++y) {
                // The clipped corner of the region lands on the position. With a region starting
                // at x = -2, column 0 goes to xpos, not to xpos + 2.
                const int tx = xpos + x - std::max(std::min(x1, x2), 0), ty = ypos + y - std::max(std::min(y1, y2), 0);
                // Sums read from before and write to after, so a cell that is both source and
                // target passes on its old value.
                if (tx >= 0 && ty >= 0 && tx < width && ty < height) after[size_t(tx + ty * width)] += before[size_t(x + y * width)];
            }
        grid.GridRegionOp(DsGridOp_Add, &grid, x1, y1, x2, y2, xpos, ypos);
        for (int i = 0; i < width * height; ++i) EXPECT_EQ(grid.cells[i].real, after[size_t(i)]) << "copy scene " << scene << " cell " << i;
    }
}

// An addition of texts over a region whose new texts together would pass the longest text is
// refused before any cell changes; the same addition within it joins every cell.
TEST_F(DsGridTest, AnAdditionOfTextsPastTheLongestTextIsRefusedWhole)
{
    ErrorsShown shown;
    AllocationFailuresReported reported;
    CDS_Grid grid(64, 64);
    RValue mega = Undef();
    RValueSetStringBytes(&mega, std::string(1 << 20, 'w').c_str(), 1 << 20);
    grid.Clear(&mega);
    // Joined, 4096 cells of 2^21 bytes each would need 2^33 bytes in all, although each text alone
    // is only two megabytes.
    const std::string printed = ErrorsOf([&] { grid.RegionOp(DsGridOp_Add, 0, 0, 63, 63, &mega); });
    EXPECT_NE(printed.find("Memory allocation failed"), std::string::npos) << printed;
    for (int i = 0; i < 64 * 64; ++i) ASSERT_EQ(SharedText_TextLength(grid.cells[i].text), size_t{1} << 20) << i;
    // Two cells need just 2^22 bytes, so this addition goes through, and cell (1, 1) outside the
    // region keeps its length.
    grid.RegionOp(DsGridOp_Add, 0, 0, 0, 1, &mega);
    EXPECT_EQ(SharedText_TextLength(grid.Cell(0, 1)->text), size_t{2} << 20);
    EXPECT_EQ(SharedText_TextLength(grid.Cell(1, 1)->text), size_t{1} << 20);
    RValueFree(&mega);
}
