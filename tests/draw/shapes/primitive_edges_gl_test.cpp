// Outlines on OpenGL under the offscreen driver: lines and points whose coordinates lie on pixel
// edges light the pixels below and to the right, so every side of a frame shows. The shapes add
// the draw offset (1, 1) to every line end and a rectangle to its far corner only.
#include "draw/shapes/primitives.h"
#include "gfx/batch/render_target_clear.h"
#include "gfx/device/graphics_device.h"
#include "gfx/state/draw_state.h"
#include "gfx/support/gl_graphics_support.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

struct FrameCase {
    const char* name;
    std::function<void()> draw;
    uint32_t nearSide, farSide;  // the columns of the left and right sides, the rows of the top and bottom
};

void PrintTo(const FrameCase& frame, std::ostream* out) { *out << frame.name; }

class GlFrameEdges : public GlGraphicsTest<16, true>, public ::testing::WithParamInterface<FrameCase> {
protected:
    void SetUp() override
    {
        GlGraphicsTest::SetUp();
        GR_WhiteTexture = GR_D3D_WhiteStageTexture;
    }

    void TearDown() override
    {
        GR_WhiteTexture = nullptr;
        GlGraphicsTest::TearDown();
    }
};

TEST_P(GlFrameEdges, LightAllFourSidesAndNothingBesideThem)
{
    GR_Draw_SetColor(0xFFFFFF);
    GR_Draw_SetAlpha(1.0f);
    GR_Clear(0xFF000000u, 1.0f, 0, ClearFlag_Colour);
    GetParam().draw();
    const std::vector<uint32_t> pixels = Pixels();
    auto lit = [&](uint32_t x, uint32_t y) { return (At(pixels, x, y) & 0xFF) > 0x80; };
    const uint32_t nearSide = GetParam().nearSide, farSide = GetParam().farSide;
    for (uint32_t along = nearSide + 1; along < farSide; ++along) {
        SCOPED_TRACE(along);
        EXPECT_TRUE(lit(nearSide, along)) << "left";
        EXPECT_TRUE(lit(farSide, along)) << "right";
        EXPECT_TRUE(lit(along, nearSide)) << "top";
        EXPECT_TRUE(lit(along, farSide)) << "bottom";
        for (uint32_t side : {nearSide, farSide}) {
            EXPECT_FALSE(lit(side - 1, along) || lit(side + 1, along)) << "beside the vertical side at " << side;
            EXPECT_FALSE(lit(along, side - 1) || lit(along, side + 1)) << "beside the horizontal side at " << side;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Outlines, GlFrameEdges,
    ::testing::Values(FrameCase{"OutlinedRectangle", [] { GR_Draw_Rectangle(2, 2, 12, 12, true); }, 2, 13},
        FrameCase{"FourLines",
            [] {
                GR_Draw_Line(2, 2, 12, 2);
                GR_Draw_Line(12, 2, 12, 12);
                GR_Draw_Line(12, 12, 2, 12);
                GR_Draw_Line(2, 12, 2, 2);
            },
            3, 13}),
    [](const ::testing::TestParamInfo<FrameCase>& info) { return std::string(info.param.name); });

}  // namespace
