// The grid, path and planner builtins on the fixture's room of 16 x 16 walls and movers: grids
// marked from instances and copied into ds_grids, path_start and path_end, and the straight-line
// and potential-field planners against walls, closed boxes and far goals.
#include "game_builtin_test_support.h"

#include "motion/paths/path_table.h"
#include "motion/planning/grid.h"
#include "stdlib/containers/ds_grid.h"

#include <cmath>
#include <utility>

namespace {

// Runs the grid, path and planner builtins against walls at known places and checks cells, path
// points and final positions that can be worked out from the 16 x 16 boxes. Grids and paths live
// in tables outside the fixture and are named by index, so TearDown empties both. The rotation
// settings outlast a call as well: they are set before each test and put back after it, because
// one test changes them. Planners are checked for two things at once, the path they leave behind
// and the instance being back where it started.
class PlanningBuiltins : public GameBuiltinTest {
protected:
    void SetUp() override
    {
        // The base has to come first: Settings calls a builtin and needs the loaded game.
        GameBuiltinTest::SetUp();
        Settings(30, 10, 3, true);
    }

    void TearDown() override
    {
        // Goes before the base teardown, since Call adds its result to the kept values that the
        // base then frees.
        Settings(30, 10, 3, true);
        MPGrid_FreeAll();
        Path_FreeAll();
        GameBuiltinTest::TearDown();
    }

    void Settings(double maxRotation, double rotationStep, double ahead, bool onSpot)
    {
        Call("mp_potential_settings", nullptr, {R(maxRotation), R(rotationStep), R(ahead), R(onSpot)});
    }

    // A ring of walls around the 48 x 48 inside from (184, 184).
    void Box()
    {
        // The loop visits 168, 184, 200, 216 and 232. The top and bottom rows get five walls each.
        // The sides skip both ends, where a corner wall already stands, and get three each, 16
        // walls in all.
        for (float at = 168; at <= 232; at += 16) {
            At(Wall, at, 168);
            At(Wall, at, 232);
            if (at > 168 && at < 232) {
                At(Wall, 168, at);
                At(Wall, 232, at);
            }
        }
    }

    static bool AllSpeeds100(const CPath& path)
    {
        // A path without points passes, so this check means something only next to one on the
        // points themselves.
        for (int32_t i = 0; i < path.GetNumPoints(); ++i) {
            if (path.GetPoint(i).speed != 100) return false;
        }
        return true;
    }
};

}  // namespace

TEST_F(PlanningBuiltins, GridsAreMarkedFromInstanceBoxesAndCopiedIntoDsGrids)
{
    // Ten columns and eight rows of 8 x 8 cells from (0, 0), covering 80 x 64 pixels.
    const auto grid = int32_t(Number("mp_grid_create", nullptr, {R(0), R(0), R(10), R(8), R(8), R(8)}));
    At(Wall, 20, 20);  // its box 20..36 reaches columns and rows 2 to 4
    At(Mover, 60, 60);
    // Only the wall is the target, so the mover at (60, 60) must leave no mark in this pass.
    Call("mp_grid_add_instances", nullptr, {R(grid), R(Wall), R(false)});
    int32_t forbidden = 0;
    for (int32_t h = 0; h < 10; ++h) {
        for (int32_t v = 0; v < 8; ++v) {
            const double cell = Number("mp_grid_get_cell", nullptr, {R(grid), R(h), R(v)});
            const bool inside = h >= 2 && h <= 4 && v >= 2 && v <= 4;
            EXPECT_EQ(cell, inside ? -1 : 0) << h << "," << v;
            forbidden += cell == -1;
        }
    }
    // The wall's box from 20 to 36 divided by 8 gives 2.5 to 4.5, so cells 2, 3 and 4 are touched
    // both ways, 3 x 3 in all.
    EXPECT_EQ(forbidden, 9);
    Call("mp_grid_clear_all", nullptr, {R(grid)});
    Call("mp_grid_add_instances", nullptr, {R(grid), R(Target_All), R(true)});
    // The mover's box starts at 60, in cell 7, and runs on past the grid's lower edge at 64. The
    // part inside is still marked.
    EXPECT_EQ(Number("mp_grid_get_cell", nullptr, {R(grid), R(7), R(7)}), -1);
    EXPECT_EQ(Number("mp_grid_get_cell", nullptr, {R(grid), R(3), R(3)}), -1);
    // A cell outside the grid, and below it one of a grid that does not exist, both read as
    // forbidden rather than free.
    EXPECT_EQ(Number("mp_grid_get_cell", nullptr, {R(grid), R(10), R(0)}), -1);
    EXPECT_EQ(Number("mp_grid_get_cell", nullptr, {R(grid + 1), R(0), R(0)}), -1);

    ErrorsShown shown;
    // Width and height are swapped: there are 80 cells in both grids, so comparing cell counts
    // alone would not notice the mismatch.
    const int32_t wrong = DsGrid_Create(8, 10);
    EXPECT_TRUE(ShowsError(ErrorsOf([&] { Call("mp_grid_to_ds_grid", nullptr, {R(grid), R(wrong)}); }),
                           "Error, grid sizes do not match (mp_grid_to_ds_grid) "));
    EXPECT_EQ(RValueKind(DsGrid_Find(wrong)->Cell(3, 3)), ValueKind_Number);
    // The source cell (3, 3) holds -1, so the 0 here shows that nothing was copied before the
    // refusal.
    EXPECT_EQ(DsGrid_Find(wrong)->Cell(3, 3)->real, 0);
    EXPECT_TRUE(ShowsError(ErrorsOf([&] { Call("mp_grid_to_ds_grid", nullptr, {R(grid + 1), R(wrong)}); }),
                           "Invalid source or destination grid"));
    for (const auto& [width, height] : {std::pair{-1, 8}, std::pair{10, -1}, std::pair{0, 0}}) {
        const int32_t empty = DsGrid_Create(width, height);
        EXPECT_TRUE(ShowsError(ErrorsOf([&] { Call("mp_grid_to_ds_grid", nullptr, {R(grid), R(empty)}); }),
                               "Error, grid sizes do not match (mp_grid_to_ds_grid) "))
            << width << " x " << height;
        DsGrid_Destroy(empty);
    }
    const int32_t copy = DsGrid_Create(10, 8);
    Call("mp_grid_to_ds_grid", nullptr, {R(grid), R(copy)});
    EXPECT_EQ(DsGrid_Find(copy)->Cell(3, 3)->real, -1);
    EXPECT_EQ(DsGrid_Find(copy)->Cell(0, 0)->real, 0);
    DsGrid_Destroy(wrong);
    DsGrid_Destroy(copy);
}

// The walls' 16 x 16 sprite with a disc of radius 5 about its middle as its mask: over cells of
// 4 x 4 its four corner cells stay free when the disc is tested, and the box takes all 16.
TEST_F(PlanningBuiltins, APreciseMaskMarksOnlyTheCellsItsShapeTouches)
{
    // Static because the sprite is given a bare pointer to it. A row is 2 bytes, one bit per pixel
    // with the highest bit leftmost: pixel 10 is bit 0x20 of the row's second byte.
    static uint8_t disc[16 * 2] = {};
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            const float dx = float(x) + 0.5f - 8, dy = float(y) + 0.5f - 8;
            // Tests pixel centres against the radius squared. The inner pixel of a corner cell,
            // (3, 3), is 4.5 away on both axes, and 20.25 + 20.25 is more than 25, so the whole
            // corner cell stays empty.
            if (dx * dx + dy * dy <= 25) disc[y * 2 + x / 8] |= uint8_t(0x80 >> (x % 8));
        }
    }
    struct Case {
        bool precise;
        bool marksPrecisely;
        int32_t forbidden;
    } cases[] = {{true, true, 12}, {true, false, 12}, {false, true, 16}, {false, false, 16}};
    for (const Case& c : cases) {
        // The sprite is shared by the walls, so its mask is switched before this round's wall is
        // placed.
        square->precise = c.precise;
        square->dataMasks = c.precise ? disc : nullptr;
        square->dataMaskCount = c.precise ? 1 : 0;
        CInstance* wall = At(Wall, 16, 16);
        const auto grid = int32_t(Number("mp_grid_create", nullptr, {R(0), R(0), R(12), R(12), R(4), R(4)}));
        Call("mp_grid_add_instances", nullptr, {R(grid), R(wall->id), R(c.marksPrecisely)});
        int32_t forbidden = 0;
        for (int32_t h = 0; h < 12; ++h) {
            for (int32_t v = 0; v < 12; ++v) forbidden += Number("mp_grid_get_cell", nullptr, {R(grid), R(h), R(v)}) == -1;
        }
        EXPECT_EQ(forbidden, c.forbidden) << c.precise << c.marksPrecisely;
        // The wall starts at 16, so cell (4, 4) is its upper left corner, one of the four that the
        // disc leaves free.
        EXPECT_EQ(Number("mp_grid_get_cell", nullptr, {R(grid), R(4), R(4)}), c.forbidden == 16 ? -1 : 0);
        Call("mp_grid_destroy", nullptr, {R(grid)});
        room.RemoveInstance(wall, true);
        wall->Free(false);
    }
    // Takes the borrowed mask off the sprite again before the fixture is torn down.
    square->dataMasks = nullptr;
    square->dataMaskCount = 0;
}

TEST_F(PlanningBuiltins, GridPathsNeedAPathAndAreFollowedByPathStart)
{
    // Cells of 16 put the three walls in column 10, rows 6 to 8. Start and goal are the centres of
    // cells (6, 7) and (14, 7), so the straight way along row 7 is blocked.
    const auto grid = int32_t(Number("mp_grid_create", nullptr, {R(0), R(0), R(20), R(20), R(16), R(16)}));
    At(Wall, 160, 96);
    At(Wall, 160, 112);
    At(Wall, 160, 128);
    Call("mp_grid_add_instances", nullptr, {R(grid), R(Wall), R(false)});
    ErrorsShown shown;
    EXPECT_TRUE(ShowsError(ErrorsOf([&] {
        // No path has been added yet, so index 0 names none. The builtin reports that and answers
        // 0.
        EXPECT_EQ(Number("mp_grid_path", nullptr, {R(grid), R(0), R(104), R(120), R(232), R(120), R(false)}), 0);
    }), "Trying to assign to a non-existing path."));

    const int32_t path = Path_Add();
    ASSERT_EQ(Number("mp_grid_path", nullptr, {R(grid), R(path), R(104), R(120), R(232), R(120), R(false)}), 1);
    const CPath& planned = *Path_Get(path);
    EXPECT_EQ(planned.GetPoint(0).x, 104);
    EXPECT_EQ(planned.GetPoint(planned.GetNumPoints() - 1).x, 232);
    // The straight distance is 232 - 104 = 128.
    EXPECT_GT(planned.GetLength(), 128) << "around the wall, not through it";

    CInstance* chaser = At(Mover, 104, 120);
    Call("path_start", chaser, {R(path), R(4), R(0), R(true)});
    EXPECT_EQ(chaser->pathAndTimeline->pathIndex, path);
    EXPECT_EQ(chaser->pathAndTimeline->pathScale, 1);
    Call("path_end", chaser, {});
    // An index of -1 means that no path is being followed.
    EXPECT_EQ(chaser->pathAndTimeline->pathIndex, -1);
}

TEST_F(PlanningBuiltins, LinearStepsReachNearGoalsWhetherOrNotTheyMove)
{
    CInstance* self = At(Mover, 100, 100);
    // The goal is 2.5 pixels away and the step is 4, so the instance lands on the goal instead of
    // overshooting it.
    EXPECT_EQ(Number("mp_linear_step", self, {R(102.5), R(100), R(4), R(false)}), 1);
    EXPECT_EQ(self->x, 102.5f);

    CInstance* blocked = At(Mover, 100, 300);
    At(Wall, 117, 300);
    // Moving would take the box's right edge to 118.5, into the wall at 117, so the instance
    // stays. A goal closer than one step still counts as reached.
    EXPECT_EQ(Number("mp_linear_step", blocked, {R(102.5), R(300), R(4), R(false)}), 1);
    EXPECT_EQ(blocked->x, 100);

    // A mover is no solid: only the _object variants (all of them for -3) and checkall see it.
    CInstance* walker = At(Mover, 100, 400);
    At(Mover, 117, 400);
    // The 0 means the goal is not reached yet, not that the step failed: the walker moved 4 pixels
    // and now overlaps the other mover.
    EXPECT_EQ(Number("mp_linear_step", walker, {R(200), R(400), R(4), R(false)}), 0);
    EXPECT_EQ(walker->x, 104);
    EXPECT_EQ(Number("mp_linear_step_object", walker, {R(200), R(400), R(4), R(Target_All)}), 0);
    EXPECT_EQ(walker->x, 104);
    EXPECT_EQ(Number("mp_linear_step", walker, {R(200), R(400), R(4), R(true)}), 0);
    EXPECT_EQ(walker->x, 104);
}

TEST_F(PlanningBuiltins, PotentialStepsTurnWithinTheLimitAroundAWall)
{
    // Nine walls form a barrier from y 40 to 184 at x 150 to 166, right across the line from the
    // mover to its goal.
    for (float y = 40; y <= 168; y += 16) At(Wall, 150, y);
    CInstance* self = At(Mover, 60, 100);
    float direction = self->direction;
    // 80 steps of 4 are 320 pixels, against 240 in a straight line, which leaves room for the
    // detour.
    for (int call = 0; call < 80; ++call) {
        Number("mp_potential_step", self, {R(300), R(100), R(4), R(false)});
        float turn = std::fabs(self->direction - direction);
        // Takes the shorter way round the circle: from 350 to 10 degrees the plain difference is
        // 340, the real turn 20.
        turn = std::min(turn, 360 - turn);
        ASSERT_LE(turn, 30.001f) << call;
        ASSERT_TRUE(Number("place_free", self, {R(self->x), R(self->y)})) << call;
        direction = self->direction;
    }
    EXPECT_GT(self->x, 166) << "past the wall";

    // Bounds of 1: one degree per call, reached by steps of one degree from the goal's direction.
    Settings(0, 0, std::nan(""), false);
    CInstance* slow = At(Mover, 400, 400);
    Number("mp_potential_step", slow, {R(400), R(100), R(4), R(false)});
    // The goal is straight up, at 90 degrees, and the mover starts at direction 0, so one call can
    // turn it by a single degree.
    EXPECT_FLOAT_EQ(slow->direction, 1);
}

TEST_F(PlanningBuiltins, PlannersPutTheInstanceBackAndKeepWhatTheyPlanned)
{
    const int32_t path = Path_Add();
    Box();
    CInstance* boxed = At(Mover, 200, 200);
    boxed->SetDirection(45);
    // The ring has no gap, so no path to (400, 400) exists. The search moves the instance as it
    // goes and must restore both position and direction on failure.
    EXPECT_EQ(Number("mp_potential_path", boxed, {R(path), R(400), R(400), R(4), R(4), R(false)}), 0);
    EXPECT_EQ(boxed->x, 200);
    EXPECT_EQ(boxed->y, 200);
    EXPECT_EQ(boxed->direction, 45);

    CInstance* walker = At(Mover, 0, 300);
    At(Wall, 100, 300);
    EXPECT_EQ(Number("mp_linear_path", walker, {R(path), R(300), R(300), R(4), R(false)}), 0);
    const CPath& partial = *Path_Get(path);
    EXPECT_EQ(partial.GetPoint(0).x, 0);
    // At x 84 the box's right edge touches the wall at 100, and the next step to 88 would overlap.
    // The 21 steps made up to there stay in the path although the planner answers 0.
    EXPECT_EQ(partial.GetPoint(partial.GetNumPoints() - 1).x, 84);
    EXPECT_TRUE(AllSpeeds100(partial));
    EXPECT_EQ(walker->x, 0);

    // The same path index is planned into again, and its points are replaced by those of the new
    // route.
    EXPECT_EQ(Number("mp_linear_path", walker, {R(path), R(50), R(350), R(4), R(false)}), 1);
    EXPECT_EQ(Path_Get(path)->GetPoint(Path_Get(path)->GetNumPoints() - 1).y, 350);
    EXPECT_EQ(Number("mp_potential_path", walker, {R(path), R(300), R(400), R(4), R(2), R(false)}), 1);
    EXPECT_TRUE(AllSpeeds100(*Path_Get(path)));

    // A vanishing step towards a far goal gives up at the point cap, not after hours.
    EXPECT_EQ(Number("mp_linear_path", walker, {R(path), R(0), R(-1e6), R(1e-3), R(false)}), 0);
    EXPECT_EQ(Path_Get(path)->GetNumPoints(), 100000);
    EXPECT_EQ(walker->x, 0);
}
