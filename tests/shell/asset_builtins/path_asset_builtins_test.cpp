// The path builtins on a builder-made game with one stored path: new paths and their defaults, the
// setters' clamps, points out of range, the edits, copying, appending, assigning and deleting with
// their errors, and the answers for a missing path.
#include "asset_test_support.h"

#include "error_capture.h"
#include "motion/paths/path_table.h"

#include <string>

namespace {

// Exercises the path builtins by name on a game whose single stored path has index 0, so the first
// path added gets index 1. Tests change a path through one builtin and read the effect through
// another, usually its point count or its length, which has to follow the edits. The calls within
// a test build on one another, so their order matters. Missing paths are tried throughout: getters
// answer fixed defaults, edits stay silent, and copying, appending, assigning or deleting reports
// an error.
class PathBuiltins : public AssetBuiltinTest {
protected:
    void SetUp() override
    {
        AssetBuiltinTest::SetUp();
        Game game = AssetGame();
        // A point is x, y and speed. Point 1, at (10, 0) with speed 50, differs from its
        // neighbours in speed, so reading the wrong point shows.
        game.paths = {datafile::Path{.name = "pth_square", .closed = true, .points = {{0, 0, 100}, {10, 0, 50}, {10, 10, 100}}}};
        LoadGame(game);
    }

    double PathNumber(const char* name, double path) { return Number(name, {R(path)}); }
};

// Beyond any index these tests reach, as they add paths only up to index 2.
constexpr double MissingPath = 7;

TEST_F(PathBuiltins, ANewPathIsAnEmptyClosedStraightPathOfPrecisionFour)
{
    const double path = Number("path_add", {});
    // The stored path holds index 0. The generated name carries the index of the new path.
    EXPECT_EQ(path, 1);
    EXPECT_EQ(Text("path_get_name", {R(path)}), "__newpath1");
    struct Case {
        const char* builtin;
        double expected;
    };
    for (const Case& c : {Case{"path_exists", 1}, Case{"path_get_kind", 0}, Case{"path_get_closed", 1},
                          Case{"path_get_precision", 4}, Case{"path_get_number", 0}, Case{"path_get_length", 0}})
        EXPECT_EQ(PathNumber(c.builtin, path), c.expected) << c.builtin;
}

TEST_F(PathBuiltins, AMissingPathAnswersTheDefaultsAndChangesNothing)
{
    struct Case {
        const char* builtin;
        double expected;
    };
    // Closed answers 0 for a missing path while the other getters answer -1, so it cannot be told
    // from an open path; path_exists can.
    for (const Case& c : {Case{"path_exists", 0}, Case{"path_get_length", -1}, Case{"path_get_kind", -1},
                          Case{"path_get_closed", 0}, Case{"path_get_precision", -1}, Case{"path_get_number", -1}})
        EXPECT_EQ(PathNumber(c.builtin, MissingPath), c.expected) << c.builtin;
    // A missing path reads -1 here, unlike a point out of range on an existing path, which reads
    // as 0, 0 with speed 1.
    for (const char* builtin : {"path_get_point_x", "path_get_point_y", "path_get_point_speed", "path_get_x", "path_get_y",
                                "path_get_speed"})
        EXPECT_EQ(Number(builtin, {R(MissingPath), R(0)}), -1) << builtin;
    EXPECT_EQ(Text("path_get_name", {R(MissingPath)}), "<undefined>");
    EXPECT_EQ(Text("path_get_name", {R(-1)}), "<undefined>");
    ErrorsShown shown;
    const std::string printed = ErrorsOf([&] {
        EXPECT_TRUE(IsUndefined(Call("path_add_point", {R(MissingPath), R(1), R(2), R(3)})));
        Call("path_set_kind", {R(MissingPath), R(1)});
        Call("path_shift", {R(MissingPath), R(1), R(1)});
    });
    EXPECT_EQ(printed, "") << "edits of a missing path are silent";
    // The edits above must not have created a path at index 7 either.
    EXPECT_EQ(Path_Count(), 1);
}

TEST_F(PathBuiltins, SettersClampAndPointsOutOfRangeReadAsTheOrigin)
{
    struct Case {
        const char* setter;
        double value;
        const char* getter;
        double expected;
    };
    // The cases run in order on the stored path. A kind other than 0 or 1 becomes 0 and not the
    // nearest value: 5 gives 0, and -1 takes the kind from 1 back to 0. Precision is clamped to 0
    // to 8, so 12 gives 8 and -3 gives 0.
    for (const Case& c : {Case{"path_set_kind", 5, "path_get_kind", 0}, Case{"path_set_kind", 1, "path_get_kind", 1},
                          Case{"path_set_kind", -1, "path_get_kind", 0}, Case{"path_set_precision", 12, "path_get_precision", 8},
                          Case{"path_set_precision", -3, "path_get_precision", 0},
                          Case{"path_set_closed", 0, "path_get_closed", 0}}) {
        Call(c.setter, {R(0), R(c.value)});
        EXPECT_EQ(PathNumber(c.getter, 0), c.expected) << c.setter << " " << c.value;
    }
    EXPECT_EQ(Number("path_get_point_x", {R(0), R(1)}), 10);
    EXPECT_EQ(Number("path_get_point_speed", {R(0), R(1)}), 50);
    EXPECT_EQ(Number("path_get_point_x", {R(0), R(99)}), 0);
    EXPECT_EQ(Number("path_get_point_y", {R(0), R(-1)}), 0);
    EXPECT_EQ(Number("path_get_point_speed", {R(0), R(99)}), 1);
}

TEST_F(PathBuiltins, PointEditsKeepTheirRangesAndRebuildTheLength)
{
    const double path = Number("path_add", {});
    // New paths are closed. Opened, the path's length counts only the segments between
    // neighbouring points, which the sums below rely on.
    Call("path_set_closed", {R(path), R(0)});
    Call("path_add_point", {R(path), R(0), R(0), R(100)});
    Call("path_add_point", {R(path), R(30), R(0), R(100)});
    EXPECT_EQ(PathNumber("path_get_length", path), 30);
    // Index 2 equals the count, so (30, 40) goes on the end and the length becomes 30 + 40 = 70.
    Call("path_insert_point", {R(path), R(2), R(30), R(40), R(100)});
    EXPECT_EQ(PathNumber("path_get_number", path), 3) << "inserting at the count appends";
    Call("path_insert_point", {R(path), R(4), R(0), R(0), R(100)});
    EXPECT_EQ(PathNumber("path_get_number", path), 3) << "beyond the count nothing happens";
    EXPECT_EQ(PathNumber("path_get_length", path), 70);
    // The last point has index 2, so changing 3 and deleting -1 are both ignored.
    Call("path_change_point", {R(path), R(3), R(1), R(1), R(1)});
    Call("path_delete_point", {R(path), R(-1)});
    EXPECT_EQ(PathNumber("path_get_number", path), 3);
    // Moving the last point to (30, 10) shortens the second segment from 40 to 10, so the length
    // is 30 + 10 = 40.
    Call("path_change_point", {R(path), R(2), R(30), R(10), R(100)});
    EXPECT_EQ(PathNumber("path_get_length", path), 40);
    // Position 1 is the end of the path, here the last point.
    EXPECT_EQ(Number("path_get_x", {R(path), R(1)}), 30);
    EXPECT_EQ(Number("path_get_y", {R(path), R(1)}), 10);
    // The points become (30, 10), (30, 0), (0, 0), so the former last point is now read at index
    // 0.
    Call("path_reverse", {R(path)});
    EXPECT_EQ(Number("path_get_point_y", {R(path), R(0)}), 10);
    // Shifting by (5, -5) gives (35, 5), (35, -5), (5, -5).
    Call("path_shift", {R(path), R(5), R(-5)});
    EXPECT_EQ(Number("path_get_point_x", {R(path), R(0)}), 35);
    EXPECT_EQ(Number("path_get_point_y", {R(path), R(0)}), 5);
    // The x range is 5 to 35, with its centre at 20, so 35 becomes 5 and the points are (5, 5),
    // (5, -5), (35, -5).
    Call("path_mirror", {R(path)});
    EXPECT_EQ(Number("path_get_point_x", {R(path), R(0)}), 5) << "x mirrored about the centre 20";
    // Doubling x alone stretches the horizontal segment from 30 to 60 and leaves the vertical one
    // at 10, which gives 70.
    Call("path_rescale", {R(path), R(2), R(1)});
    EXPECT_EQ(PathNumber("path_get_length", path), 70);
    Call("path_delete_point", {R(path), R(0)});
    EXPECT_EQ(PathNumber("path_get_number", path), 2);
    Call("path_clear_points", {R(path)});
    EXPECT_EQ(PathNumber("path_get_number", path), 0);
    EXPECT_EQ(PathNumber("path_get_length", path), 0);
}

TEST_F(PathBuiltins, CopyingAppendingAssigningAndDeletingReportMissingPaths)
{
    ErrorsShown shown;
    struct Case {
        const char* builtin;
        double first;
        double second;
        const char* message;
    };
    for (const Case& c : {Case{"path_append", 0, MissingPath, "Appending a non-existing path."},
                          Case{"path_append", MissingPath, 0, "Appending to non-existing path."},
                          Case{"path_assign", 0, 0, "ERROR: Can not assign a path to itself!"},
                          Case{"path_assign", 0, MissingPath, "Error assigning a path."}}) {
        const std::string printed = ErrorsOf([&] { Call(c.builtin, {R(c.first), R(c.second)}); });
        EXPECT_TRUE(Mentions(printed, c.message)) << c.builtin << " " << c.first << ", " << c.second << ": " << printed;
    }
    // With both paths missing, the destination is tested first and ends the call before the source
    // is looked at.
    EXPECT_FALSE(Mentions(ErrorsOf([&] { Call("path_append", {R(MissingPath), R(MissingPath)}); }), "Appending a non-existing"))
        << "a missing destination reports only itself";
    EXPECT_EQ(PathNumber("path_get_number", 0), 3) << "the stored path is unchanged";

    // Starts at 0 so that the -1 below must be the builtin's answer.
    double duplicate = 0;
    EXPECT_TRUE(Mentions(ErrorsOf([&] { duplicate = PathNumber("path_duplicate", MissingPath); }),
                         "Trying to duplicate non-existing path."));
    EXPECT_EQ(duplicate, -1) << "not 0, which names the stored path";
    EXPECT_EQ(Path_Count(), 1) << "no slot added";

    const double copy = PathNumber("path_duplicate", 0);
    EXPECT_EQ(copy, 1);
    // The duplicate gets a generated name from its own index, not the name of its source.
    EXPECT_EQ(Text("path_get_name", {R(copy)}), "__newpath1");
    // The copy has the three stored points and gains the same three again, so 6.
    Call("path_append", {R(copy), R(0)});
    EXPECT_EQ(PathNumber("path_get_number", copy), 6);

    EXPECT_EQ(PathNumber("path_delete", copy), 1);
    EXPECT_EQ(PathNumber("path_exists", copy), 0);
    // Starts at 1, the answer of a successful delete, so the 0 below shows that the second delete
    // was refused.
    double deleted = 1;
    EXPECT_TRUE(Mentions(ErrorsOf([&] { deleted = PathNumber("path_delete", copy); }), "Trying to delete non-existing path."));
    EXPECT_EQ(deleted, 0);
    // Slot 1 is empty but still counted, so the new path goes to 2 and an old index cannot come to
    // name a different path.
    EXPECT_EQ(PathNumber("path_add", 0), 2) << "a deleted slot is never reused by adding";
    Call("path_assign", {R(copy), R(0)});
    EXPECT_EQ(PathNumber("path_get_number", copy), 3) << "assigning makes a path in the empty slot";
}

}  // namespace
