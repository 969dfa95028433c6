// A path's computed points and length after each kind of edit, positions along it, the
// transforms about its centre, and the bounds on what a damaged file's precision may ask.
#include "motion/paths/path.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

// Builds paths from a few points and checks what they compute: the points along the line or curve,
// the length, and the position at a fraction of that length. Edits and transforms are then applied
// to see that the computed data follows them. PathThrough sets the kind, closure and precision
// before it adds the points, and ExpectPoint compares with a small tolerance for rounding.
CPath PathThrough(std::initializer_list<PathPoint> points, int32_t kind, bool closed, int32_t precision = 4)
{
    CPath path;
    path.SetKind(kind);
    path.SetClosed(closed);
    path.SetPrecision(precision);
    for (const PathPoint& point : points) path.AddPoint(point.x, point.y, point.speed);
    return path;
}

void ExpectPoint(const PathPoint& got, float x, float y, float speed, const char* what)
{
    EXPECT_NEAR(got.x, x, 1e-4) << what;
    EXPECT_NEAR(got.y, y, 1e-4) << what;
    EXPECT_NEAR(got.speed, speed, 1e-4) << what;
}

}  // namespace

TEST(PathRecord, ComputedPointsAndLengthByKindAndClosure)
{
    const CPath fresh;
    EXPECT_EQ(fresh.GetLength(), 0);
    EXPECT_TRUE(fresh.GetClosed());
    EXPECT_EQ(fresh.GetPrecision(), 4);
    // With nothing computed, any position is (0, 0) at speed 100.
    ExpectPoint(fresh.GetPosition(0.5f), 0, 0, 100, "a new path");

    const CPath closedStraight = PathThrough({{0, 0, 100}, {100, 0, 100}, {100, 100, 100}}, PathKind_Straight, true);
    // Two sides of 100 and the closing diagonal of about 141.42.
    EXPECT_NEAR(closedStraight.GetLength(), 200 + std::sqrt(20000.0f), 1e-3);
    // The three points and a fourth that returns to the start.
    ASSERT_EQ(closedStraight.ComputedPoints().size(), 4u);
    EXPECT_EQ(closedStraight.ComputedPoints().back().x, 0);
    EXPECT_EQ(closedStraight.ComputedPoints().back().y, 0);

    const CPath smooth = PathThrough({{0, 0, 100}, {100, 0, 50}, {100, 100, 100}}, PathKind_Smooth, false, 4);
    const auto& points = smooth.ComputedPoints();
    ASSERT_GT(points.size(), 3u);
    EXPECT_EQ(points.front().x, 0);
    EXPECT_EQ(points.back().y, 100);
    // The single piece runs from (50, 0) to (100, 50) around its control (100, 0): its middle is
    // a computed point, and every piece point bows towards the control.
    bool middle = false;
    // The first and last computed points are the path's own ends and not on the curve, so they are
    // skipped.
    for (size_t i = 1; i + 1 < points.size(); ++i) {
        middle = middle || (std::abs(points[i].x - 87.5f) < 1e-4 && std::abs(points[i].y - 12.5f) < 1e-4);
        EXPECT_GE(points[i].x, 50 - 1e-4) << i;
        EXPECT_LE(points[i].y, 50 + 1e-4) << i;
    }
    // Halfway along, the ends weigh a quarter each and the control a half: x is 12.5 + 50 + 25 =
    // 87.5 and y is 0 + 0 + 12.5.
    EXPECT_TRUE(middle);

    const CPath roughOpen = PathThrough({{0, 0, 100}, {100, 0, 100}, {100, 100, 100}}, PathKind_Smooth, false, 0);
    // Without splitting, only the two ends remain, so the length is the straight line between
    // them.
    EXPECT_EQ(roughOpen.ComputedPoints().size(), 2u);
    EXPECT_NEAR(roughOpen.GetLength(), std::sqrt(20000.0f), 1e-3);

    // A closed curve of precision 0 has no piece point to close on: it computes nothing.
    const CPath roughClosed = PathThrough({{0, 0, 100}, {100, 0, 100}, {100, 100, 100}}, PathKind_Smooth, true, 0);
    EXPECT_TRUE(roughClosed.ComputedPoints().empty());
    EXPECT_EQ(roughClosed.GetLength(), 0);
    ExpectPoint(roughClosed.GetPosition(0.5f), 0, 0, 100, "closed smooth precision 0");
}

TEST(PathRecord, SettersAndPointEditsKeepTheirRanges)
{
    CPath path = PathThrough({{0, 0, 100}, {10, 0, 100}}, PathKind_Straight, false);
    // A kind other than the two known ones is ignored, while a precision out of range is clamped
    // to 0 to 8.
    path.SetKind(2);
    EXPECT_EQ(path.GetKind(), PathKind_Straight);
    path.SetKind(-1);
    EXPECT_EQ(path.GetKind(), PathKind_Straight);
    path.SetPrecision(12);
    EXPECT_EQ(path.GetPrecision(), 8);
    path.SetPrecision(-3);
    EXPECT_EQ(path.GetPrecision(), 0);

    path.InsertPoint(2, 20, 0, 100);  // at the count: appends
    EXPECT_EQ(path.GetNumPoints(), 3);
    path.InsertPoint(4, 30, 0, 100);  // past it: nothing
    path.ChangePoint(3, 1, 1, 1);
    path.DeletePoint(-1);
    EXPECT_EQ(path.GetNumPoints(), 3);
    // The points are still at 0, 10 and 20, so none of the three calls out of range had an effect.
    EXPECT_EQ(path.GetLength(), 20);
    // An index out of range answers speed 1, unlike the 100 of a position on an empty path.
    ExpectPoint(path.GetPoint(-1), 0, 0, 1, "out of range");
    ExpectPoint(path.GetPoint(3), 0, 0, 1, "past the end");

    // Appending a path to itself must add its three points once, although the list being read is
    // also the one that grows.
    path.Append(path);
    EXPECT_EQ(path.GetNumPoints(), 6);
    path.Clear();
    EXPECT_EQ(path.GetNumPoints(), 0);
    EXPECT_EQ(path.GetLength(), 0);
    // Clearing removes the points but does not bring back a new path's defaults, which are closed
    // and precision 4.
    EXPECT_FALSE(path.GetClosed());
    EXPECT_EQ(path.GetPrecision(), 0);
}

TEST(PathRecord, PositionsInterpolateAlongTheLength)
{
    const CPath path = PathThrough({{0, 0, 100}, {100, 0, 200}, {100, 100, 0}}, PathKind_Straight, false);
    struct Case {
        float f;
        PathPoint at;
    } cases[] = {
        {0, {0, 0, 100}},        {0.25f, {50, 0, 150}}, {0.5f, {100, 0, 200}}, {0.75f, {100, 50, 100}},
        {1, {100, 100, 0}},      {-3, {0, 0, 100}},     {7, {100, 100, 0}},    {std::nanf(""), {0, 0, 100}},
    };
    // The length is 200, so 0.25 lies 50 along, halfway between speeds 100 and 200: 150. Fractions
    // below 0 or above 1 are held to the ends, and NaN answers the start.
    for (const Case& c : cases) ExpectPoint(path.GetPosition(c.f), c.at.x, c.at.y, c.at.speed, std::to_string(c.f).c_str());

    // A repeated point makes a segment of no length, which answers its start.
    const CPath doubled = PathThrough({{0, 0, 100}, {0, 0, 50}, {10, 0, 100}}, PathKind_Straight, false);
    // The length is 10, all of it after the repeated point, so 0.5 gives x 5 and a speed halfway
    // between 50 and 100.
    ExpectPoint(doubled.GetPosition(0.5f), 5, 0, 75, "after the repeated point");
}

TEST(PathRecord, TransformsActAboutTheCentreOfThePoints)
{
    CPath path = PathThrough({{0, 0, 100}, {10, 0, 100}}, PathKind_Straight, false);
    // The centre is (5, 0). With y pointing down the turn is anticlockwise, taking the left point
    // to y 5 and the right one to y -5.
    path.Rotate(90);
    ExpectPoint(path.GetPoint(0), 5, 5, 100, "rotated first");
    ExpectPoint(path.GetPoint(1), 5, -5, 100, "rotated second");

    CPath box = PathThrough({{0, 0, 100}, {10, 20, 100}}, PathKind_Straight, false);
    // About the centre (5, 10) the offset (5, 10) becomes (10, 5), giving (15, 15); the other
    // point moves to (-5, 5).
    box.Scale(2, 0.5f);
    ExpectPoint(box.GetPoint(1), 15, 15, 100, "scaled");
    box.Mirror();
    ExpectPoint(box.GetPoint(1), -5, 15, 100, "mirrored");
    box.Flip();
    ExpectPoint(box.GetPoint(1), -5, 5, 100, "flipped");
    box.Shift(5, -5);
    ExpectPoint(box.GetPoint(1), 0, 0, 100, "shifted");
    box.Reverse();
    ExpectPoint(box.GetPoint(0), 0, 0, 100, "reversed");
    // The other point has ended at (20, 10); mirroring, flipping, shifting and reversing left the
    // length alone.
    EXPECT_NEAR(box.GetLength(), std::hypot(20.0f, 10.0f), 1e-4);
}

TEST(PathRecord, AStoredPrecisionBeyondTheDeepestComputesAsTheDeepest)
{
    const std::vector<PathPoint> points = {{0, 0, 100}, {4000, 0, 100}, {4000, 4000, 100}, {0, 4000, 100}};
    CPath stored;
    stored.Load(PathKind_Smooth, true, 30, points);
    CPath deepest;
    deepest.Load(PathKind_Smooth, true, PathMaxPrecision, points);
    // The stored value is kept as given; only the depth used in computing is limited, so a huge
    // one cannot ask for an endless number of points.
    EXPECT_EQ(stored.GetPrecision(), 30);
    EXPECT_EQ(stored.ComputedPoints().size(), deepest.ComputedPoints().size());
    // Each piece of the deepest split gives at most 2^8 - 1 points.
    EXPECT_LE(deepest.ComputedPoints().size(), 4u * 255 + 1);
}

TEST(PathRecord, DistancesStartAtZeroAndNeverDecreaseOverRandomEdits)
{
    // A fixed seed, so a failure repeats with the same edits.
    std::mt19937 random(64);
    std::uniform_real_distribution<float> coordinate(-500, 500);
    std::uniform_int_distribution<int> choice(0, 7);
    CPath path;
    for (int edit = 0; edit < 400; ++edit) {
        const int32_t n = path.GetNumPoints();
        switch (choice(random)) {
        case 0: path.AddPoint(coordinate(random), coordinate(random), 100); break;
        // n / 2 is never above the count, so this inserts even into an empty path; deleting at n /
        // 3 from an empty path does nothing.
        case 1: path.InsertPoint(n / 2, coordinate(random), coordinate(random), 50); break;
        case 2: path.DeletePoint(n / 3); break;
        case 3: path.SetKind(edit % 2); break;
        case 4: path.SetClosed(edit % 3 == 0); break;
        case 5: path.SetPrecision(edit % 10); break;
        case 6: path.Rotate(coordinate(random)); break;
        default: path.Reverse(); break;
        }
        const auto& computed = path.ComputedPoints();
        // Nothing is computed without points, or for a closed smooth path of precision 0.
        if (computed.empty()) continue;
        ASSERT_EQ(computed.front().distance, 0) << edit;
        for (size_t i = 1; i < computed.size(); ++i) ASSERT_GE(computed[i].distance, computed[i - 1].distance) << edit;
        ASSERT_EQ(path.GetLength(), computed.size() < 2 ? 0 : computed.back().distance) << edit;
    }
}
