// A grid drawn on the recording device: one filled rectangle per cell, red when forbidden and
// green when free, under the draw alpha.
#include "motion/planning/grid.h"

#include "draw/shapes/primitives.h"
#include "gfx/state/draw_state.h"
#include "gfx/support/graphics_test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace {

class GridDrawing : public RecordingGraphics {
protected:
    struct Textured {
        float u, v;
        uint32_t colour;
        float x, y, z;
    };

    void TearDown() override
    {
        GR_Draw_ResetColour();
        VertexBuilder_EndFrame();
        RecordingGraphics::TearDown();
    }

    uint32_t DrawnCount(const std::function<void()>& draw)
    {
        ClearLog();
        draw();
        VertexBuilder_Flush();
        uint32_t count = 0;
        for (const std::string& line : Lines("Draw")) count += DrawnVertices(line);
        return count;
    }

    Textured Drawn(uint32_t i) const
    {
        const GpuBindings& bound = GR_D3D_Context->Bindings();
        Textured vertex;
        std::memcpy(&vertex, GpuRecording_BufferBytes(bound.vertexBuffer) + bound.vertexOffset + i * sizeof vertex, sizeof vertex);
        return vertex;
    }
};

}  // namespace

TEST_F(GridDrawing, EachCellIsAFilledRectangleInItsColour)
{
    CGrid grid(10, 20, 3, 2, 8, 6);
    grid.SetCell(2, 1, GridCellForbidden);
    GR_Draw_SetAlpha(0.3f);
    const uint32_t perCell = DrawnCount([] { GR_Draw_RectangleColor(0, 0, 8, 6, 0, 0, 0, 0, false); });
    ASSERT_GT(perCell, 0u);
    ASSERT_EQ(DrawnCount([&] { MPGrid_Draw(grid); }), 6 * perCell);
    // Columns one after another, each from the top: cell (0, 0) first, cell (2, 1) last.
    EXPECT_EQ(Drawn(0).colour, 0x4C008000u);
    EXPECT_EQ(Drawn(0).x, 10);
    EXPECT_EQ(Drawn(0).y, 20);
    const Textured last = Drawn(5 * perCell);
    EXPECT_EQ(last.colour, 0x4C0000FFu);
    EXPECT_EQ(last.x, 26);
    EXPECT_EQ(last.y, 26);
}
