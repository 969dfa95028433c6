// The clear of the bound targets on the recording device: device clears over the whole target
// (with the depth and stencil asked for), a quad per target over a partial viewport.
#include "gfx/batch/render_target_clear.h"
#include "gfx/support/graphics_test_support.h"

#include <gmock/gmock.h>

#include <cstring>

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::SizeIs;

// Checks GR_Clear by running it on the recording device and comparing the logged calls, the
// created state objects and the quad's vertices with expected text and numbers. A viewport over
// the whole target leads to device clears, a smaller one to a drawn quad per target. The tests
// share the device context and its log, so each sets up its bindings and states first and, where
// setup would add lines, empties the log just before the clear it examines.
constexpr uint32_t kColour = 0x80FF3300;  // red 0, green 0x33, blue 0xFF, alpha 0x80

class Clear : public RecordingGraphics {
protected:
    void SetUp() override
    {
        RecordingGraphics::SetUp();
        // Without this forced apply, state objects first made during a clear could not be told
        // from setup ones in Created().
        D3DState_Apply(true);  // the device holds every state object already
        ClearLog();
    }

    // Covers x 8 to 24 and y 4 to 20, which is what sends GR_Clear down the quad path; set it
    // before the clear.
    void PartialViewport() { GR_D3D_Context->RSSetViewport({8, 4, 16, 16}); }

    // Reads from the vertex buffer still bound after the clear, starting at its bound offset, so
    // call it before anything else draws. The count must not exceed the vertices written there.
    std::vector<ColourVertex> DrawnVertices(uint32_t count) const
    {
        const GpuBindings& bound = GR_D3D_Context->Bindings();
        std::vector<ColourVertex> vertices(count);
        std::memcpy(vertices.data(), GpuRecording_BufferBytes(bound.vertexBuffer) + bound.vertexOffset,
                    count * sizeof(ColourVertex));
        return vertices;
    }
};

TEST_F(Clear, AWholeTargetClearsColourDepthAndStencilAsAsked)
{
    GR_Clear(kColour, 0.25f, 7, ClearFlag_Colour | ClearFlag_DepthStencil);
    std::vector<std::string> clears;
    for (const std::string& line : Log()) clears.push_back(WithoutSerial(line));
    // The colour's bytes become fractions of 255: 0x33 is 51 / 255 = 0.2 and 0x80 is 128 / 255 =
    // 0.501961. ElementsAre also rejects extra calls and a different order.
    EXPECT_THAT(clears, ElementsAre("ClearRenderTargetView 0,0.2,1,0.501961",
                                    "ClearDepthStencilView flags=3 depth=0.25 stencil=7"));
}

TEST_F(Clear, FlagsChooseTheTargets)
{
    GR_Clear(kColour, 1.0f, 0, ClearFlag_Colour);
    EXPECT_THAT(Lines("ClearRenderTargetView"), SizeIs(1));
    EXPECT_THAT(Lines("ClearDepthStencilView"), IsEmpty());
    ClearLog();
    GR_Clear(kColour, 1.0f, 0, ClearFlag_DepthStencil);
    EXPECT_THAT(Lines("ClearRenderTargetView"), IsEmpty());
    EXPECT_THAT(Lines("ClearDepthStencilView"), SizeIs(1));
    ClearLog();
    // Neither no flags nor a bit outside the two known ones may reach the device.
    GR_Clear(kColour, 1.0f, 0, 0);
    GR_Clear(kColour, 1.0f, 0, 0x4);
    EXPECT_THAT(Log(), IsEmpty());
}

TEST_F(Clear, AWholeTargetClearLeavesTheStateBlockAsItWas)
{
    // A colour mask other than full shows whether the clear touches the state block; the flush
    // comes first so that pending work is not counted as the clear's.
    RenderStates.SetRenderState(RenderState_ColourWriteMask, 1);
    VertexBuilder_Flush();
    GR_Clear(kColour, 1.0f, 0, ClearFlag_Colour);
    EXPECT_EQ(StateBlock.colourWriteMask, 1);
    EXPECT_THAT(Lines("Draw "), IsEmpty());
}

TEST_F(Clear, APartialViewportDrawsAQuadAtTheDepthWithPrivateStates)
{
    PartialViewport();
    // These states and the shifted world matrix differ from what the quad uses, so a missing
    // restore shows up in the last checks.
    RenderStates.SetRenderState(RenderState_CullMode, 2);
    RenderStates.SetRenderState(RenderState_StencilEnable, 1);
    RenderStates.SetRenderState(RenderState_StencilPass, 3);
    Matrix world;
    Matrix_BuildTransform(&world, {5, 6, 7}, {0, 0, 0}, {1, 1, 1});
    GR_SetMatrix(MatrixSlot_World, world);
    ClearLog();
    GR_Clear(kColour, 0.75f, 9, ClearFlag_Colour | ClearFlag_DepthStencil);
    EXPECT_THAT(Lines("Draw "), ElementsAre("Draw 4 0"));
    EXPECT_THAT(Lines("IASetPrimitiveTopology"), ElementsAre("IASetPrimitiveTopology 5"));
    EXPECT_THAT(Lines("ClearRenderTargetView"), IsEmpty());
    EXPECT_THAT(Lines("ClearDepthStencilView"), IsEmpty());
    EXPECT_THAT(Created("CreateBlendState"), ElementsAre("CreateBlendState enable=0 blend=5,6 alpha=5,6 mask=0xf"));
    // The pass operation 3 set above still appears here, but stencil=0 leaves it without effect.
    EXPECT_THAT(
        Created("CreateDepthStencilState"),
        ElementsAre("CreateDepthStencilState depth=1 write=1 func=8 stencil=0 masks=0xff,0xff ops=1,1,3 func=8"));
    EXPECT_THAT(Created("CreateRasterizerState"), ElementsAre(HasSubstr("cull=0")));
    std::vector<ColourVertex> quad = DrawnVertices(4);
    // Left and right edges alternate, as a strip of two triangles needs. The corners are already
    // in clip space, so the world shift of 5 must not reach them.
    const float corners[4][2] = {{-1, -1}, {-1, 1}, {1, -1}, {1, 1}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(quad[i].x, corners[i][0]);
        EXPECT_EQ(quad[i].y, corners[i][1]);
        EXPECT_EQ(quad[i].z, 0.75f);
        EXPECT_EQ(quad[i].colour, kColour);
    }
    EXPECT_EQ(GR_GetMatrix(MatrixSlot_World).m[12], 5.0f);  // the matrices come back
    EXPECT_EQ(StateBlock.cullMode, 2);                      // and so does the state block
    EXPECT_TRUE(StateBlock.stencilEnable);
}

TEST_F(Clear, APartialColourClearTurnsTheDepthTestOffAndADepthClearTheColourWritesOff)
{
    PartialViewport();
    GR_Clear(kColour, 1.0f, 0, ClearFlag_Colour);
    EXPECT_THAT(Created("CreateDepthStencilState"), ElementsAre(HasSubstr("depth=0 write=0 func=8")));
    ClearLog();
    // The quad is still drawn for its depth; mask 0x0 keeps its colour out of the target.
    GR_Clear(kColour, 1.0f, 0, ClearFlag_DepthStencil);
    EXPECT_THAT(Created("CreateBlendState"), ElementsAre("CreateBlendState enable=0 blend=5,6 alpha=5,6 mask=0x0"));
}

TEST_F(Clear, EachOfSeveralTargetsGetsItsQuadAndTheBindingsComeBack)
{
    GpuPtr<GpuTexture2D> second;
    GpuPtr<GpuRenderTargetView> secondView;
    GpuTexture2DDesc desc = {kWidth, kHeight, 1, GpuFormat_R8G8B8A8_UNorm, 1, GpuUsage_Default, GpuBind_RenderTarget};
    ASSERT_EQ(GR_D3D_Device->CreateTexture2D(desc, second.Out()), GpuResult_Ok);
    ASSERT_EQ(GR_D3D_Device->CreateRenderTargetView(second, secondView.Out()), GpuResult_Ok);
    GpuRenderTargetView* both[2] = {graphics_.targetView, secondView};
    GR_D3D_Context->OMSetRenderTargets(2, both, graphics_.depthView);
    PartialViewport();
    ClearLog();
    GR_Clear(kColour, 1.0f, 0, ClearFlag_Colour);
    EXPECT_THAT(Lines("Draw "), SizeIs(2));
    std::vector<std::string> bindings = Lines("OMSetRenderTargets");
    // One binding for each target alone in the first slot, then one that puts both back.
    ASSERT_THAT(bindings, SizeIs(3));
    EXPECT_THAT(bindings[0], HasSubstr(",-,-,-"));
    EXPECT_THAT(bindings[1], HasSubstr(",-,-,-"));
    EXPECT_NE(bindings[0], bindings[1]);
    EXPECT_EQ(GR_D3D_Context->Bindings().renderTargets[0], graphics_.targetView.get());
    EXPECT_EQ(GR_D3D_Context->Bindings().renderTargets[1], secondView.get());

    ClearLog();
    GR_D3D_Context->RSSetViewport({0, 0, float(kWidth), float(kHeight)});
    GR_Clear(kColour, 1.0f, 0, ClearFlag_Colour);
    EXPECT_THAT(Lines("ClearRenderTargetView"), SizeIs(2));
    // Unbinds the second view before the local pointers that own it go out of scope.
    GR_D3D_Context->OMSetRenderTargets(0, nullptr, nullptr);
}

TEST_F(Clear, NothingBoundNothingCleared)
{
    GR_D3D_Context->OMSetRenderTargets(0, nullptr, nullptr);
    // Unbinding is itself a context call, so the log is emptied after it.
    ClearLog();
    GR_Clear(kColour, 1.0f, 0, ClearFlag_Colour | ClearFlag_DepthStencil);
    EXPECT_THAT(Log(), IsEmpty());
}

// A plain TEST, so no fixture creates a device; the assertion also catches one left over from an
// earlier test.
TEST(ClearWithoutDevice, DoesNothing)
{
    ASSERT_EQ(GR_D3D_Device, nullptr);
    GR_Clear(kColour, 1.0f, 0, ClearFlag_Colour | ClearFlag_DepthStencil);
}

}  // namespace
