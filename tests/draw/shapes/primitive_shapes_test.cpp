// The 2D primitives on the recording device, read back from the vertices each draw reads: the
// corner placement of rectangles, the clamps of rounded rectangles and health bars, the vertex
// counts of curves and the user-built primitive store.
#include "core/builtins/builtin_function_table.h"
#include "draw/registered_builtin.h"
#include "draw/shapes/primitive_builtins.h"
#include "draw/shapes/primitives.h"
#include "gfx/state/draw_state.h"
#include "gfx/support/graphics_test_support.h"
#include "script/code/function_lookup.h"

#include <gmock/gmock.h>

#include <cstdio>
#include <cstring>
#include <functional>

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

struct Box {
    float left, top, right, bottom;
};

// A test passes its drawing to Draws, which returns the vertex count of each draw, and then reads
// vertices back with Drawn or Bounds. Those two look at the buffer still bound by the last draw,
// so the shape to be measured has to be drawn last.
class PrimitiveShapes : public RecordingGraphics {
protected:
    void SetUp() override
    {
        RecordingGraphics::SetUp();
        GR_Draw_ResetColour();
        // Some tests change the precision, which outlasts a test, so each one starts again from
        // 24. The vertex counts of curves depend on it.
        GR_Draw_SetCirclePrecision(24);
        ClearLog();
    }

    void TearDown() override
    {
        VertexBuilder_EndFrame();
        RecordingGraphics::TearDown();
    }

    // The vertex counts of the draws the action made.
    std::vector<unsigned> Draws(const std::function<void()>& action)
    {
        ClearLog();
        action();
        // Primitives are batched, so without the flush the last of them would not have reached the
        // log yet.
        VertexBuilder_Flush();
        std::vector<unsigned> counts;
        for (const std::string& line : Lines("Draw ")) {
            unsigned count = 0, start = 0;
            // A line such as "Draw 9 0" holds the vertex count and the start; only the count is
            // kept, and a line without both numbers is passed over.
            if (std::sscanf(line.c_str(), "Draw %u %u", &count, &start) == 2) counts.push_back(count);
        }
        return counts;
    }

    // The vertex `i` of the last draw, in the textured (24-byte) or coloured (16-byte) format.
    template <typename Vertex>
    Vertex Drawn(uint32_t i) const
    {
        const GpuBindings& bound = GR_D3D_Context->Bindings();
        Vertex vertex;
        std::memcpy(&vertex, GpuRecording_BufferBytes(bound.vertexBuffer) + bound.vertexOffset + i * sizeof vertex, sizeof vertex);
        return vertex;
    }

    // The field order must match the vertex buffer's layout, since Drawn copies the raw bytes over
    // it: six members of 4 bytes make the 24-byte stride.
    struct Textured {
        float u, v;
        uint32_t colour;
        float x, y, z;
    };
    struct Coloured {
        float x, y, z;
        uint32_t colour;
    };

    // The box around the last draw's first `count` textured vertices.
    Box Bounds(uint32_t count) const
    {
        // The box starts inside out, so the first vertex sets all four sides. With a count of 0 it
        // stays that way.
        Box box{1e9f, 1e9f, -1e9f, -1e9f};
        for (uint32_t i = 0; i < count; ++i) {
            const Textured v = Drawn<Textured>(i);
            box = {std::min(box.left, v.x), std::min(box.top, v.y), std::max(box.right, v.x), std::max(box.bottom, v.y)};
        }
        return box;
    }
};

TEST_F(PrimitiveShapes, RectanglesOffsetTheirSecondCornerAndCoverItsPixels)
{
    // The second corner moves by 1 before the corners are sorted: (10, 10) to (0, 0) becomes 10
    // and 1, so the box starts at 1. A far edge on a whole number gets a further 0.01, as in 10 +
    // 1 + 0.01 = 11.01, while 3.5 + 1 stays at 4.5.
    struct Case {
        const char* name;
        float x1, y1, x2, y2;
        Box expected;
    } cases[] = {
        {"Forward", 0, 0, 10, 10, {0, 0, 11.01f, 11.01f}},
        {"Reversed", 10, 10, 0, 0, {1, 1, 10.01f, 10.01f}},
        {"Fractional", 0.5f, 0.5f, 3.5f, 3.5f, {0.5f, 0.5f, 4.5f, 4.5f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fan is sent as a triangle list, so 5 points become 5 - 2 = 3 triangles, or 9 vertices.
        EXPECT_THAT(Draws([&] { GR_Draw_Rectangle(c.x1, c.y1, c.x2, c.y2, false); }), ElementsAre(9u));  // a fan of 5
        const Box box = Bounds(9);
        EXPECT_FLOAT_EQ(box.left, c.expected.left);
        EXPECT_FLOAT_EQ(box.top, c.expected.top);
        EXPECT_FLOAT_EQ(box.right, c.expected.right);
        EXPECT_FLOAT_EQ(box.bottom, c.expected.bottom);
    }
    EXPECT_THAT(Draws([] { GR_Draw_Rectangle(0, 0, 10, 10, true); }), ElementsAre(5u, 4u));  // strip, corner points
}

TEST_F(PrimitiveShapes, CurvesAndBandsReserveWhatTheirShapeNeeds)
{
    struct Case {
        const char* name;
        std::function<void()> draw;
        // One entry for each draw. Four circle segments make 4 * 3 = 12 vertices, an outline of 8
        // segments needs 9 points to close, and a rounded rectangle at precision 8 is a fan of 14
        // points, so 12 triangles. An empty list means that nothing was drawn.
        std::vector<unsigned> draws;
    } cases[] = {
        {"CircleOfFourSegmentsIsADiamond", [] { GR_Draw_SetCirclePrecision(4); GR_Draw_Circle(10, 10, 5, false); }, {12}},
        {"OutlinedEllipseClosesItsStrip", [] { GR_Draw_SetCirclePrecision(8); GR_Draw_Ellipse(0, 0, 10, 6, true); }, {9}},
        {"RoundRectIsAFanOfPrecisionPlusSix", [] { GR_Draw_SetCirclePrecision(8); GR_Draw_RoundRect(0, 0, 40, 20, 10, 10, false); }, {3 * 12}},
        {"WideLineOfNoLengthDrawsNothing", [] { GR_Draw_LineWidthColor(5, 5, 5, 5, 3, 0xFF, 0xFF00); }, {}},
        {"ArrowOfNoLengthDrawsNothing", [] { GR_Draw_Arrow(5, 5, 5, 5, 4); }, {}},
        {"ArrowIsALineAndAHead", [] { GR_Draw_Arrow(0, 0, 20, 0, 4); }, {2, 3}},
        {"ButtonIsTwoTrianglesAndAFace", [] { GR_Draw_Button(0, 0, 20, 20, true); }, {6, 9}},
    };
    // The precision set by one row stays in force for the next, so a row whose count depends on it
    // sets its own.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THAT(Draws(c.draw), ElementsAreArray(c.draws));
    }
}

TEST_F(PrimitiveShapes, RoundRectCornersAreClampedToASmallBox)
{
    GR_Draw_SetCirclePrecision(8);
    // Both corners move by 1, so the box runs from 1 to 5.01. Corner sizes of 10 would reach far
    // outside its width of 4.01 if they were not clamped. The clamp changes the sizes only: the
    // vertex count is the same 36 as for a large box.
    ASSERT_THAT(Draws([] { GR_Draw_RoundRect(0, 0, 4, 4, 10, 10, false); }), ElementsAre(3u * 12));
    const Box box = Bounds(3 * 12);
    // Centre (3.005, 3.005) with corners no larger than the 4.01 box.
    EXPECT_GE(box.left, 1.0f - 1e-4f);
    EXPECT_LE(box.right, 5.01f + 1e-4f);
    EXPECT_GE(box.top, 1.0f - 1e-4f);
    EXPECT_LE(box.bottom, 5.01f + 1e-4f);
}

// The outline starts and ends on the first edge point, so the strip closes; the filled form's fan
// starts at the centre in the centre colour and ends on that point too.
TEST_F(PrimitiveShapes, RoundRectsCloseOnTheirFirstEdgePoint)
{
    GR_Draw_SetCirclePrecision(8);
    const auto same = [](const Textured& a, const Textured& b) { return a.x == b.x && a.y == b.y && a.colour == b.colour; };
    for (const bool outline : {true, false}) {
        SCOPED_TRACE(outline ? "outline" : "filled");
        ASSERT_THAT(Draws([&] { GR_Draw_RoundRectColor(0, 0, 40, 20, 8, 8, 0x00FF00, 0x0000FF, outline); }),
                    ElementsAre(outline ? 14u : 3u * 12));
        // Both forms have 14 points at precision 8. The outline sends them as they are, so its
        // last is 13; the filled fan becomes 12 triangles, so its last is 35. Vertex 1 is the
        // first edge point in both.
        const Textured firstEdge = Drawn<Textured>(1), last = Drawn<Textured>(outline ? 13 : 3 * 12 - 1);
        EXPECT_TRUE(same(firstEdge, last));
        // Vertex 0 tells the forms apart: in the outline it is the first edge point again, in the
        // filled form it is the centre.
        EXPECT_EQ(same(Drawn<Textured>(0), firstEdge), outline);
    }
}

TEST_F(PrimitiveShapes, HealthBarsClampTheirAmountAndGrowFromTheirSide)
{
    const uint32_t low = 0x0000FF, middle = 0x808080, high = 0x00FF00;
    struct Case {
        const char* name;
        float amount;
        int32_t direction;
        // The back and the bar each take three draws: 9 vertices of fill, 5 of border strip and 4
        // corner points. An amount of 0 leaves only the first three.
        std::vector<unsigned> draws;
        // Half of a bar 100 wide ends at 50 + 1 + 0.01 = 51.01 when it grows from the left. From
        // the right it starts at 100 - 50 = 50 and ends at 101.01. An amount of 150 is held at
        // 100.
        Box bar;
        uint32_t colour;
    } cases[] = {
        {"EmptyDrawsOnlyBackAndBorder", 0, 0, {9, 5, 4}, {}, 0},
        {"HalfInTheMiddleColour", 50, 0, {9, 5, 4, 9, 5, 4}, {0, 0, 51.01f, 11.01f}, 0xFF808080u},
        {"OverfullIsWholeInTheHighColour", 150, 0, {9, 5, 4, 9, 5, 4}, {0, 0, 101.01f, 11.01f}, 0xFF00FF00u},
        {"UnknownDirectionGrowsFromTheLeft", 50, 7, {9, 5, 4, 9, 5, 4}, {0, 0, 51.01f, 11.01f}, 0xFF808080u},
        {"FromTheRight", 50, 1, {9, 5, 4, 9, 5, 4}, {50, 0, 101.01f, 11.01f}, 0xFF808080u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THAT(Draws([&] { GR_Draw_Healthbar(0, 0, 100, 10, c.amount, 0x202020, low, middle, high, c.direction, true, true); }),
            ElementsAreArray(c.draws));
        // An empty bar has no shape or colour to measure.
        if (c.amount == 0) continue;
        // The last draw is the bar's border points; the bar itself is the fan before it.
        ClearLog();
        // Drawn again without back and border, so the bar's fill is the only draw and Bounds reads
        // its 9 vertices.
        GR_Draw_Healthbar(0, 0, 100, 10, c.amount, 0x202020, low, middle, high, c.direction, false, false);
        VertexBuilder_Flush();
        const Box box = Bounds(9);
        EXPECT_FLOAT_EQ(box.left, c.bar.left);
        EXPECT_FLOAT_EQ(box.right, c.bar.right);
        EXPECT_FLOAT_EQ(box.bottom, c.bar.bottom);
        EXPECT_EQ(Drawn<Textured>(0).colour, c.colour);
    }
}

TEST_F(PrimitiveShapes, TheBuiltPrimitiveKeepsAtMost1001VerticesAndEndsItsList)
{
    auto build = [](int32_t kind, int32_t count) {
        GR_Draw_PrimitiveBegin(kind, {-1, nullptr});
        for (int32_t i = 0; i < count; ++i) GR_Draw_Vertex(float(i), 0, 0, 0, 0xFFFFFFFF);
        GR_Draw_PrimitiveEnd();
    };
    // The store holds 1001 vertices; the one after that is dropped and the rest are still drawn.
    EXPECT_THAT(Draws([&] { build(PrimitiveKind_PointList, 1002); }), ElementsAre(1001u));
    // Five vertices make one triangle and two left over, yet all five are sent. The list is not
    // cut to a multiple of three.
    EXPECT_THAT(Draws([&] { build(PrimitiveKind_TriangleList, 5); }), ElementsAre(5u));
    EXPECT_FLOAT_EQ(Drawn<Textured>(4).x, 4.0f);
    // Two vertices are too few for one triangle, so nothing is drawn, and the same goes for the
    // unknown kind 9 below.
    EXPECT_THAT(Draws([&] { build(PrimitiveKind_TriangleList, 2); }), ElementsAre());
    EXPECT_THAT(Draws([&] { build(9, 6); }), ElementsAre());
    // Vertices after an end start a new list rather than extending the last one.
    EXPECT_THAT(Draws([&] {
        build(PrimitiveKind_TriangleList, 3);
        for (int i = 0; i < 3; ++i) GR_Draw_Vertex(0, float(i), 0, 0, 0xFFFFFFFF);
        GR_Draw_PrimitiveEnd();
    }), ElementsAre(6u));  // two lists of 3 that agree join one draw
    EXPECT_EQ(GR_Draw_PrimitiveCount(), 0);
}

// A builtin called as a script calls it, with numbers.
void CallBuiltin(const char* name, std::vector<double> numbers)
{
    // The initialiser of a static runs on the first call only, so the builtins are registered once
    // however many tests come through here.
    static const bool registered = (Primitives_RegisterBuiltins(), true);
    (void)registered;
    int32_t count = 0;
    BuiltinFn function = RegisteredBuiltin(name, &count);
    ASSERT_NE(function, nullptr) << name;
    // The number of arguments has to match the registered count. A failed assertion leaves this
    // helper only, so the calling test goes on and then fails on its draws.
    ASSERT_EQ(count, int32_t(numbers.size())) << name;
    std::vector<RValue> args;
    for (double number : numbers) args.push_back(RValue_Real(number));
    CallBuiltinFunction(function, args);
}

TEST_F(PrimitiveShapes, OutlineFlagsOfTrianglesCountAnyPositiveNumber)
{
    // The value 0.3 counts as an outline for the triangle, which draws a closed strip of 4 points,
    // and for the rounded rectangle, with 24 + 6 = 30 points. The plain rectangle takes the same
    // 0.3 as filled and draws its fan of 9.
    EXPECT_THAT(Draws([] { CallBuiltin("draw_triangle", {0, 0, 10, 0, 0, 10, 0.3}); }), ElementsAre(4u));
    EXPECT_THAT(Draws([] { CallBuiltin("draw_rectangle", {0, 0, 10, 10, 0.3}); }), ElementsAre(9u));
    EXPECT_THAT(Draws([] { CallBuiltin("draw_roundrect_ext", {0, 0, 40, 20, 10, 10, 0.3}); }), ElementsAre(24u + 6));
}

}  // namespace
