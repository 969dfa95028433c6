// The planning grid's search on small grids drawn as text (# forbidden, S start, G goal, cells of
// 10 x 10 from the room's corner): refusals, walled goals, the step rules with and without
// diagonals, the trace-back's tie order and corners, and the grid table and rectangle marking.
#include "motion/planning/grid.h"

#include "motion/paths/path.h"

#include "error_capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

// Path searches run on small maps and their results are judged cell by cell. Draw turns rows of
// text into a grid and remembers where the marks stood, Search asks for a path between the centres
// of those two cells, CellsOf turns the path's points back into cells, and ExpectLegalSteps holds
// each move against the grid. A search writes its distances into the same cells that hold free and
// forbidden, so several tests also check that none are left behind. The last test uses the table
// of grids shared by the run, which GridTable empties afterwards.
constexpr int32_t Cell = 10;

// A column h and a row v. The defaulted comparison lets whole vectors of cells be checked at once.
struct Cells {
    int32_t h;
    int32_t v;
    bool operator==(const Cells&) const = default;
};

struct DrawnGrid {
    CGrid grid;
    // Stays at -1 when the map has no such mark; the random rounds rely on this to skip a map
    // whose start was overwritten.
    Cells start{-1, -1};
    Cells goal{-1, -1};
};

// Needs at least one row, and rows as long as the first, which sets the width. The cells under S
// and G stay free, and if a mark occurs twice the later one counts.
DrawnGrid Draw(const std::vector<std::string>& rows)
{
    DrawnGrid drawn{CGrid(0, 0, int32_t(rows[0].size()), int32_t(rows.size()), Cell, Cell)};
    for (int32_t v = 0; v < int32_t(rows.size()); ++v) {
        for (int32_t h = 0; h < int32_t(rows[size_t(v)].size()); ++h) {
            const char mark = rows[size_t(v)][size_t(h)];
            if (mark == '#') drawn.grid.SetCell(h, v, GridCellForbidden);
            if (mark == 'S') drawn.start = {h, v};
            if (mark == 'G') drawn.goal = {h, v};
        }
    }
    return drawn;
}

// The middle of a cell in room coordinates, for a grid at the room's corner: cell 2 gives 2 * 10 +
// 5 = 25.
int32_t Centre(int32_t cell) { return cell * Cell + Cell / 2; }

bool Search(DrawnGrid& drawn, CPath& path, bool diagonal)
{
    return drawn.grid.FindPath(path, Centre(drawn.start.h), Centre(drawn.start.v), Centre(drawn.goal.h),
                               Centre(drawn.goal.v), diagonal);
}

// The cells the path's points lie in.
std::vector<Cells> CellsOf(const CPath& path)
{
    std::vector<Cells> cells;
    for (int32_t i = 0; i < path.GetNumPoints(); ++i) {
        const PathPoint point = path.GetPoint(i);
        // Dividing the truncated coordinate is enough because these grids start at (0, 0) and
        // their points are not negative: 27 / 10 is cell 2.
        cells.push_back({int32_t(point.x) / Cell, int32_t(point.y) / Cell});
    }
    return cells;
}

// Every step moves to a neighbour; a diagonal one only with both cells beside it free.
void ExpectLegalSteps(const CGrid& grid, const std::vector<Cells>& cells, bool diagonal, const std::string& what)
{
    // Starts at the second cell, since each step is judged with the cell before it. The first
    // cell's own state is not checked, and a path of one cell passes.
    for (size_t i = 1; i < cells.size(); ++i) {
        const int32_t dh = cells[i].h - cells[i - 1].h;
        const int32_t dv = cells[i].v - cells[i - 1].v;
        ASSERT_LE(std::abs(dh), 1) << what << " step " << i;
        ASSERT_LE(std::abs(dv), 1) << what << " step " << i;
        ASSERT_EQ(grid.GetCell(cells[i].h, cells[i].v), GridCellFree) << what << " step " << i;
        if (dh != 0 && dv != 0) {
            ASSERT_TRUE(diagonal) << what << " step " << i;
            // For a step from (0, 0) to (1, 1) the two cells beside it are (1, 0), checked here,
            // and (0, 1), checked next.
            EXPECT_EQ(grid.GetCell(cells[i - 1].h + dh, cells[i - 1].v), GridCellFree) << what << " step " << i;
            EXPECT_EQ(grid.GetCell(cells[i - 1].h, cells[i - 1].v + dv), GridCellFree) << what << " step " << i;
        }
    }
}

// Any value other than these two would be a distance left over from a search.
bool OnlyFreeOrForbidden(const CGrid& grid)
{
    for (int32_t cell : grid.cells) {
        if (cell != GridCellFree && cell != GridCellForbidden) return false;
    }
    return true;
}

class GridTable : public ::testing::Test {
protected:
    // The tests expect particular ids, counted from 0, so no grid may be left in the table for a
    // later test.
    void TearDown() override { MPGrid_FreeAll(); }
};

}  // namespace

TEST(GridSearch, RefusedStartsAndGoalsLeaveThePathAlone)
{
    DrawnGrid drawn = Draw({"S.#", "...", "..G"});
    CPath path;
    // One point put in beforehand: a refused search must neither clear the path nor add to it.
    path.AddPoint(1, 2, 3);
    struct Case {
        // The grid covers 0 up to but not including 30, so 30 is the first coordinate outside. -1
        // needs a check of its own, since -1 / 10 truncates to 0 and would pass for column 0.
        int32_t xs, ys, xg, yg;
        const char* what;
    } cases[] = {
        {25, 5, 25, 25, "start forbidden"},  {5, 5, 25, 5, "goal forbidden"},   {-1, 5, 25, 25, "start left of it"},
        {5, 5, 30, 25, "goal right of it"},  {5, 30, 25, 25, "start below it"}, {5, 5, 25, -20, "goal above it"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(drawn.grid.FindPath(path, c.xs, c.ys, c.xg, c.yg, true)) << c.what;
        EXPECT_EQ(path.GetNumPoints(), 1) << c.what;
        EXPECT_TRUE(OnlyFreeOrForbidden(drawn.grid)) << c.what;
    }
}

TEST(GridSearch, AWalledGoalFailsAndEveryDistanceIsSweptAway)
{
    DrawnGrid drawn = Draw({"S....", "..###", "..#G#", "..###"});
    // The open side has eleven cells the search can reach before it gives up, so comparing the
    // whole grid shows that all of them were put back.
    const std::vector<int32_t> before = drawn.grid.cells;
    CPath path;
    EXPECT_FALSE(Search(drawn, path, true));
    EXPECT_EQ(drawn.grid.cells, before);
}

TEST(GridSearch, PathsRunFromTheExactStartThroughCellCentresToTheExactGoal)
{
    DrawnGrid drawn = Draw({"S..", "...", "..G"});
    CPath path;
    ASSERT_TRUE(drawn.grid.FindPath(path, 1, 2, 27, 29, false));
    // Ties go left, then right, up, down from the goal: the path leaves the goal leftwards.
    const std::vector<Cells> cells = CellsOf(path);
    EXPECT_EQ(cells, (std::vector<Cells>{{0, 0}, {0, 1}, {0, 2}, {1, 2}, {2, 2}}));
    // The ends keep the exact coordinates given, while the points between are cell centres, such
    // as x = 5 for column 0.
    EXPECT_EQ(path.GetPoint(0).x, 1);
    EXPECT_EQ(path.GetPoint(0).y, 2);
    EXPECT_EQ(path.GetPoint(1).x, 5);
    EXPECT_EQ(path.GetPoint(4).x, 27);
    EXPECT_EQ(path.GetPoint(4).y, 29);
    for (int32_t i = 0; i < path.GetNumPoints(); ++i) EXPECT_EQ(path.GetPoint(i).speed, 100) << i;
    EXPECT_EQ(path.GetKind(), PathKind_Straight);
    EXPECT_FALSE(path.GetClosed());

    // Start and goal in one cell: the two exact points.
    ASSERT_TRUE(drawn.grid.FindPath(path, 21, 22, 28, 23, true));
    // The path still held five points from the search above, so a count of two shows that a
    // successful search replaces what was there.
    ASSERT_EQ(path.GetNumPoints(), 2);
    EXPECT_EQ(path.GetPoint(0).x, 21);
    EXPECT_EQ(path.GetPoint(1).x, 28);
}

TEST(GridSearch, StepsFollowTheDiagonalRule)
{
    DrawnGrid drawn = Draw({"S.#..", "...#.", "....G"});
    CPath path;
    ASSERT_TRUE(Search(drawn, path, false));
    ExpectLegalSteps(drawn.grid, CellsOf(path), false, "orthogonal");
    // The goal is four columns and two rows away, and the start adds one point: 4 + 2 + 1 = 7.
    EXPECT_EQ(path.GetNumPoints(), 7);  // six orthogonal steps
    ASSERT_TRUE(Search(drawn, path, true));
    ExpectLegalSteps(drawn.grid, CellsOf(path), true, "diagonal");
    EXPECT_EQ(path.GetNumPoints(), 5);  // two diagonals between free flanks, then two steps right
}

// A cell reached orthogonally may have a lower neighbour diagonally behind a forbidden corner;
// the trace-back must not step there.
TEST(GridSearch, TheTraceBackNeverCutsAForbiddenCorner)
{
    DrawnGrid drawn = Draw({"...##.", "..##..", "#.....", "#S#..G", "....#.", "......", "###.#."});
    CPath path;
    ASSERT_TRUE(Search(drawn, path, true));
    ExpectLegalSteps(drawn.grid, CellsOf(path), true, "regression grid");

    // A fixed seed, so a failing round comes up again with the same map.
    std::mt19937 random(64);
    for (int round = 0; round < 3000; ++round) {
        const int32_t width = 3 + int32_t(random() % 8), height = 3 + int32_t(random() % 8);
        std::vector<std::string> rows(size_t(height), std::string(size_t(width), '.'));
        for (std::string& row : rows) {
            // About three cells in ten are forbidden, which gives a mix of maps with and without a
            // way through.
            for (char& cell : row) cell = random() % 10 < 3 ? '#' : '.';
        }
        rows[random() % rows.size()][random() % size_t(width)] = 'S';
        rows[random() % rows.size()][random() % size_t(width)] = 'G';
        DrawnGrid grid = Draw(rows);
        // G may have been written over S, which leaves the start at -1. The goal is written last
        // and so is always there.
        if (grid.start.h < 0 || grid.goal.h < 0) continue;
        if (Search(grid, path, true)) ExpectLegalSteps(grid.grid, CellsOf(path), true, "round " + std::to_string(round));
        // Checked whether or not a path was found, as both ways out of the search have to clear
        // its distances.
        ASSERT_TRUE(OnlyFreeOrForbidden(grid.grid)) << round;
    }
}

TEST(GridSearch, RectanglesMarkTheCellsTheyReachTruncatingTowardsZero)
{
    CGrid grid(100, 50, 4, 3, 10, 10);
    grid.SetRectangle(98, 55, 95, 55, GridCellForbidden);  // within a cell left of the grid: column 0
    EXPECT_EQ(grid.GetCell(0, 0), GridCellForbidden);
    EXPECT_EQ(grid.GetCell(1, 0), GridCellFree);
    // Subtracting the grid's corner from INT32_MIN would not fit in 32 bits. The rectangle must
    // still be cut down to the grid and mark all of it.
    grid.SetRectangle(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, GridCellForbidden);
    EXPECT_TRUE(std::all_of(grid.cells.begin(), grid.cells.end(), [](int32_t cell) { return cell == GridCellForbidden; }));
    // The y values are given in reverse order and both fall in row 1: (65 - 50) / 10 and (60 - 50)
    // / 10. The x values 115 and 125 give columns 1 and 2.
    grid.SetRectangle(115, 65, 125, 60, GridCellFree);
    EXPECT_EQ(grid.GetCell(1, 1), GridCellFree);
    EXPECT_EQ(grid.GetCell(2, 1), GridCellFree);
    EXPECT_EQ(grid.GetCell(2, 2), GridCellForbidden);
    grid.SetRectangle(200, 0, 300, 100, GridCellFree);  // right of the grid: nothing
    EXPECT_EQ(grid.GetCell(3, 0), GridCellForbidden);

    const GridSpan columns = grid.Columns(99.5f, 130.0f);
    // (99.5 - 100) / 10 = -0.05 truncates to column 0. The last column is inclusive: (130 - 100) /
    // 10 = 3.
    EXPECT_EQ(columns.first, 0);
    EXPECT_EQ(columns.last, 3);
    // A NaN gives a span whose first lies after its last, so a loop over it does not run.
    EXPECT_GT(grid.Rows(std::nanf(""), 60).first, grid.Rows(std::nanf(""), 60).last);
}

TEST_F(GridTable, SlotsAreReusedAndBadGridsRefused)
{
    EXPECT_EQ(MPGrid_Create(0, 0, 2, 2, 8, 8), 0);
    EXPECT_EQ(MPGrid_Create(0, 0, 2, 2, 8, 8), 1);
    MPGrid_Destroy(0);
    EXPECT_EQ(MPGrid_CountLive().live, 1);
    EXPECT_EQ(MPGrid_CountLive().highest, 1);
    // The length still counts the emptied slot 0, while live and highest look only at grids that
    // exist.
    EXPECT_EQ(MPGrid_CountLive().length, 2);
    EXPECT_EQ(MPGrid_Get(0), nullptr);
    EXPECT_EQ(MPGrid_Create(0, 0, 2, 2, 8, 8), 0);
    // An id that was never given out is ignored.
    MPGrid_Destroy(7);

    ErrorsShown shown;
    // A zero or negative count or cell size is refused. 65536 * 65536 would wrap to 0 in 32 bits,
    // so it must not pass as a small grid; 4097 * 4096 fits in 32 bits and is refused as well.
    for (const auto& size : std::vector<std::array<int32_t, 4>>{
             {0, 2, 8, 8}, {2, -1, 8, 8}, {2, 2, 0, 8}, {2, 2, 8, -3}, {65536, 65536, 1, 1}, {4097, 4096, 1, 1}}) {
        // Starts as 0, a valid id, so the -1 checked below must have come from the call.
        int32_t id = 0;
        const std::string printed = ErrorsOf([&] { id = MPGrid_Create(0, 0, size[0], size[1], size[2], size[3]); });
        EXPECT_EQ(id, -1) << size[0] << " x " << size[1];
        EXPECT_TRUE(Mentions(printed, "mp_grid_create")) << printed;
    }
    // The refused grids took no slots.
    EXPECT_EQ(MPGrid_CountLive().length, 2);
}
