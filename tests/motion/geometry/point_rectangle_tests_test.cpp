// The point and rectangle geometry tests at their edges, on small integer shapes whose single
// precision answers are exact: vertices and edges of triangles, shared rectangle edges, crossing
// rectangles, circles touching a rectangle, triangles inside a rectangle and degenerate triangles.
#include "motion/geometry/point_rectangle_tests.h"

#include "core/builtins/builtin_function_table.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Checks the containment and overlap functions mostly by tables of shapes with their expected
// answers, then calls one of them through the builtin table. The point tests answer true or false.
// The rectangle tests answer 0 for apart, 1 for wholly inside and 2 for a partial overlap, which
// includes a rectangle that surrounds the other shape.
struct PointCase {
    float px, py;
    bool inside;
    const char* what;
};

}  // namespace

// The edges that meet at vertex 1 count as inside, while the edge opposite it does not, nor do the
// two vertices on that edge. The order in which the vertices are given therefore matters.
TEST(PointRectangleTests, PointInTriangleAtVerticesAndEdges)
{
    // The triangle (0, 0), (8, 0), (0, 8).
    const std::vector<PointCase> cases = {
        {0, 0, true, "vertex 1"},          {8, 0, false, "vertex 2"},
        {0, 8, false, "vertex 3"},         {4, 0, true, "edge from vertex 1"},
        {0, 4, true, "other edge from 1"}, {4, 4, false, "edge between 2 and 3"},
        {2, 2, true, "inside"},            {6, 6, false, "outside"},
        {-1, 1, false, "left of it"},
    };
    for (const PointCase& c : cases) EXPECT_EQ(PointInTriangle(c.px, c.py, 0, 0, 8, 0, 0, 8), c.inside) << c.what;
}

// Three points on one line, or all at (3, 3), enclose no area, so even a vertex such as (0, 0) is
// outside.
TEST(PointRectangleTests, ADegenerateTriangleContainsNothing)
{
    for (const PointCase& c : std::vector<PointCase>{{0, 0, false, "a vertex"}, {2, 2, false, "on the line"},
                                                     {5, 5, false, "the far end"}, {1, 3, false, "beside it"}}) {
        EXPECT_EQ(PointInTriangle(c.px, c.py, 0, 0, 2, 2, 5, 5), c.inside) << c.what;
        EXPECT_EQ(PointInTriangle(c.px, c.py, 3, 3, 3, 3, 3, 3), false) << c.what << " (a point)";
    }
}

TEST(PointRectangleTests, PointInRectangleAndCircle)
{
    EXPECT_TRUE(PointInRectangle(10, 0, 0, 0, 10, 10)) << "edges count";
    EXPECT_FALSE(PointInRectangle(5, 5, 10, 10, 0, 0)) << "corners are not reordered";
    EXPECT_TRUE(PointInCircle(3, 4, 0, 0, 5)) << "on the circle";
    // 9 + 20.25 is 29.25, beyond the squared radius of 25, while (3, 4) gives exactly 25.
    EXPECT_FALSE(PointInCircle(3, 4.5f, 0, 0, 5));
}

// The first rectangle is the one tested for lying inside the second, and its corners may come in
// either order. In the tall and thin case neither rectangle has a corner inside the other, so a
// test of corners alone would miss the overlap.
TEST(PointRectangleTests, RectangleInRectangle)
{
    struct Case {
        float s[4], d[4];
        int expected;
        const char* what;
    };
    const std::vector<Case> cases = {
        {{0, 0, 10, 10}, {0, 0, 10, 10}, 1, "itself"},
        {{10, 10, 0, 0}, {0, 0, 10, 10}, 1, "given right to left"},
        {{10, 0, 20, 10}, {0, 0, 10, 10}, 2, "sharing an edge"},
        {{4, -10, 6, 20}, {0, 0, 10, 10}, 2, "tall and thin across wide and flat"},
        {{11, 0, 20, 10}, {0, 0, 10, 10}, 0, "apart"},
        {{-5, -5, 20, 20}, {0, 0, 10, 10}, 2, "around it"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RectangleInRectangle(c.s[0], c.s[1], c.s[2], c.s[3], c.d[0], c.d[1], c.d[2], c.d[3]), c.expected)
            << c.what;
    }
}

TEST(PointRectangleTests, RectangleInCircle)
{
    // The nearest point is (5, 0), at distance 5, so touching already counts as overlap.
    EXPECT_EQ(RectangleInCircle(5, -2, 9, 2, 0, 0, 5), 2) << "nearest point exactly r away";
    // The farthest corner is also at distance 5, so the whole rectangle lies within the circle and
    // the answer is 1 rather than 2.
    EXPECT_EQ(RectangleInCircle(5, 0, 5, 0, 0, 0, 5), 1) << "a single point on the circle";
    EXPECT_EQ(RectangleInCircle(-1, -1, 1, 1, 0, 0, 5), 1);
    EXPECT_EQ(RectangleInCircle(6, 0, 9, 2, 0, 0, 5), 0);
}

TEST(PointRectangleTests, RectangleInTriangle)
{
    // The triangle (0, 0), (8, 0), (0, 8).
    EXPECT_EQ(RectangleInTriangle(1, 1, 2, 2, 0, 0, 8, 0, 0, 8), 1);
    // Only (6, 6) is outside, as 6 + 6 is greater than 8; the other three corners are inside.
    EXPECT_EQ(RectangleInTriangle(1, 1, 6, 6, 0, 0, 8, 0, 0, 8), 2) << "some corners inside";
    // No corner of the rectangle is inside the triangle, so the overlap has to be found in another
    // way.
    EXPECT_EQ(RectangleInTriangle(-1, -1, 10, 10, 0, 0, 8, 0, 0, 8), 2) << "the rectangle holds the triangle";
    // The x and y ranges overlap from 6 to 8, so only the direction across the slanted edge
    // separates the two shapes.
    EXPECT_EQ(RectangleInTriangle(6, 6, 9, 9, 0, 0, 8, 0, 0, 8), 0) << "apart past the slanted edge";
    EXPECT_EQ(RectangleInTriangle(-5, 2, -3, 4, 0, 0, 8, 0, 0, 8), 0) << "apart with a gap";
}

TEST(PointRectangleTests, ProjectionRangeOfPoints)
{
    // Four x, y pairs; the count passed is of points, not floats. On the axis (1, 0) each projects
    // to its x, giving -1 to 7.
    const float points[] = {3, 0, -1, 0, 7, 0, 2, 0};
    const ProjectedRange range = ProjectPointsOnAxis(points, 4, 1, 0);
    EXPECT_EQ(range.min, -1);
    EXPECT_EQ(range.max, 7);
}

TEST(PointRectangleTests, TheBuiltinsAnswerReals)
{
    // Emptied first so that the lookup finds what this test registers, and again at the end to
    // leave nothing for other tests.
    Function_FreeTable();
    GeometryTests_RegisterBuiltins();
    const char* name;
    BuiltinFn function;
    int32_t count;
    Function_GetEntry(Builtin_FindIndex("point_in_triangle"), &name, &function, &count);
    ASSERT_NE(function, nullptr);
    EXPECT_EQ(count, 8);
    // The point (2, 2) comes first, then the three vertices.
    RValue args[8] = {RValue_Real(2), RValue_Real(2), RValue_Real(0), RValue_Real(0),
                      RValue_Real(8), RValue_Real(0), RValue_Real(0), RValue_Real(8)};
    RValue result{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined};
    function(result, nullptr, nullptr, 8, args);
    EXPECT_EQ(RValueKind(&result), ValueKind_Number);
    EXPECT_EQ(result.real, 1);
    Function_FreeTable();
}
