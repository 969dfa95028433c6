// The clear of the draw on the recording device: what was batched is drawn first, then colour,
// depth and stencil are cleared; and the colour word made from a colour and an alpha byte.
#include "draw/shapes/primitives.h"
#include "gfx/support/graphics_test_support.h"

#include <gmock/gmock.h>

namespace {

using ::testing::ElementsAre;

class DrawClear : public RecordingGraphics {
protected:
    void SetUp() override
    {
        RecordingGraphics::SetUp();
        D3DState_Apply(true);
        VertexBuilder_Flush();
        ClearLog();
    }
};

TEST_F(DrawClear, DrawsWhatIsBatchedThenClearsColourDepthAndStencil)
{
    ASSERT_TRUE(AddVertices(PrimitiveKind_TriangleList, {{0, 0, 0, 0}, {1, 0, 0, 0}, {0, 1, 0, 0}}));
    GR_Draw_Clear(0xFF0000FFu);
    std::vector<std::string> steps;
    for (const std::string& line : Log()) {
        if (line.rfind("Draw ", 0) == 0 || line.rfind("Clear", 0) == 0) steps.push_back(WithoutSerial(line));
    }
    EXPECT_THAT(steps, ElementsAre("Draw 3 0", "ClearRenderTargetView 1,0,0,1",
                                   "ClearDepthStencilView flags=3 depth=1 stencil=0"));
}

TEST(ColourWithAlpha, PutsTheAlphaByteOverTheLowColourBits)
{
    EXPECT_EQ(ColourWithAlpha(0x123456, 0x80), 0x80123456u);
    EXPECT_EQ(ColourWithAlpha(0xFF123456u, 0), 0x00123456u);
}

}  // namespace
