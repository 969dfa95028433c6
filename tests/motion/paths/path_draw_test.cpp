// A path drawn on the recording device: one vertex per 4 units (and one more to close a closed
// path), at the draw depth in the draw colour, relative paths moved to their place, and a path
// too long for one reservation drawn as strips that meet.
#include "motion/paths/path_draw.h"

#include "draw/shapes/path_drawing.h"
#include "gfx/state/draw_state.h"
#include "gfx/support/graphics_test_support.h"
#include "motion/paths/path_table.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

class PathDrawing : public RecordingGraphics {
protected:
    struct Coloured {
        float x, y, z;
        uint32_t colour;
    };

    void SetUp() override
    {
        RecordingGraphics::SetUp();
        GR_Draw_ResetColour();
        ClearLog();
    }

    void TearDown() override
    {
        GR_Draw_ResetColour();
        SetDrawDepth(0);
        Path_FreeAll();
        VertexBuilder_EndFrame();
        RecordingGraphics::TearDown();
    }

    static CPath Straight(std::initializer_list<PathPoint> points, bool closed)
    {
        CPath path;
        path.SetClosed(closed);
        for (const PathPoint& point : points) path.AddPoint(point.x, point.y, point.speed);
        return path;
    }

    // The vertex counts of the draws the path made.
    std::vector<unsigned> Draws(const CPath& path, float x, float y, bool absolute)
    {
        ClearLog();
        Path_Draw(path, x, y, absolute);
        VertexBuilder_Flush();
        std::vector<unsigned> counts;
        for (const std::string& line : Lines("Draw ")) counts.push_back(DrawnVertices(line));
        return counts;
    }

    // Vertex i of the last draw.
    Coloured Drawn(uint32_t i) const
    {
        const GpuBindings& bound = GR_D3D_Context->Bindings();
        Coloured vertex;
        std::memcpy(&vertex, GpuRecording_BufferBytes(bound.vertexBuffer) + bound.vertexOffset + i * sizeof vertex, sizeof vertex);
        return vertex;
    }
};

}  // namespace

TEST_F(PathDrawing, OneVertexPerFourUnitsInTheDrawColourAtTheDrawDepth)
{
    GR_Draw_SetColor(0x3366CC);
    GR_Draw_SetAlpha(0.5f);
    SetDrawDepth(-40);
    const CPath open = Straight({{0, 0, 100}, {100, 0, 100}}, false);
    EXPECT_EQ(Draws(open, 0, 0, true), std::vector<unsigned>{25});
    const Coloured first = Drawn(0);
    EXPECT_EQ(first.z, -40);
    EXPECT_EQ(first.colour, 0x7F3366CCu);
    EXPECT_NEAR(Drawn(24).x, 96, 1e-3);

    const CPath closed = Straight({{0, 0, 100}, {100, 0, 100}, {100, 100, 100}, {0, 100, 100}}, true);
    EXPECT_EQ(Draws(closed, 0, 0, true), std::vector<unsigned>{101});
    EXPECT_NEAR(Drawn(100).x, 0, 1e-2);
    EXPECT_NEAR(Drawn(100).y, 0, 1e-2);

    EXPECT_TRUE(Draws(Straight({{0, 0, 100}, {2, 0, 100}}, false), 0, 0, true).empty());
    EXPECT_TRUE(Draws(Straight({{0, 0, 100}, {std::nanf(""), 0, 100}}, false), 0, 0, true).empty());
}

TEST_F(PathDrawing, ARelativePathStartsAtTheGivenPoint)
{
    const CPath path = Straight({{10, 20, 100}, {10, 60, 100}}, false);
    ASSERT_EQ(Draws(path, 300, 200, false), std::vector<unsigned>{10});
    EXPECT_EQ(Drawn(0).x, 300);
    EXPECT_EQ(Drawn(0).y, 200);
    ASSERT_EQ(Draws(path, 300, 200, true), std::vector<unsigned>{10});
    EXPECT_EQ(Drawn(0).x, 310);

    // draw_path draws an absolute path where it lies, whatever x and y it is given.
    Path_Get(Path_Add())->Assign(path);
    ClearLog();
    ASSERT_TRUE(Path_DrawIndex(0, 300, 200, true));
    VertexBuilder_Flush();
    EXPECT_EQ(Drawn(0).x, 10);
    EXPECT_FALSE(Path_DrawIndex(1, 0, 0, true));
}

TEST_F(PathDrawing, APathBeyondOneReservationIsDrawnAsStripsThatMeet)
{
    const CPath path = Straight({{0, 0, 100}, {100000, 0, 100}}, false);
    // 25,000 vertices: a full strip of 16,384, then one that repeats its last vertex.
    EXPECT_EQ(Draws(path, 0, 0, true), (std::vector<unsigned>{16384, 25000 - 16384 + 1}));
    // The fractions accumulate in steps of 1/N, as the drawing takes them.
    std::vector<float> xs;
    float fraction = 0;
    for (int k = 0; k < 25000; ++k, fraction += 1.0f / 25000) xs.push_back(path.GetX(fraction));
    EXPECT_EQ(Drawn(0).x, xs[16383]);  // the first strip's last vertex
    EXPECT_EQ(Drawn(1).x, xs[16384]);
    EXPECT_EQ(Drawn(25000 - 16384).x, xs.back());
}
