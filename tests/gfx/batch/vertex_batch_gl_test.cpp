// The batch drawing for real on OpenGL, headless: the built-in shaders with the state objects,
// blend modes, the clear of colour, depth and stencil, and transformed primitives, read back from
// the render target.
#include "gfx/batch/render_target_clear.h"
#include "gfx/state/d3d_light_block.h"
#include "gfx/support/gl_graphics_support.h"
#include "platform/window/sdl_gl_window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

struct Vertex36 {
    float x, y, z;
    float nx, ny, nz;
    uint32_t colour;
    float u, v;
};

class GlBatch : public GlGraphicsTest<64, false> {
protected:
    void Identity()
    {
        Matrix identity;
        Matrix_SetIdentity(&identity);
        GR_SetMatrices(&identity, &identity, &identity);
    }

    // Two triangles over the rectangle, in room coordinates of the 2D view.
    static void Rectangle(float left, float top, float right, float bottom, uint32_t colour, float z = 0.0f)
    {
        ASSERT_TRUE(AddVertices(PrimitiveKind_TriangleList, {{left, top, z, colour},
                                                             {right, top, z, colour},
                                                             {left, bottom, z, colour},
                                                             {right, top, z, colour},
                                                             {right, bottom, z, colour},
                                                             {left, bottom, z, colour}}));
    }
};

// Each channel within two steps of the expected one.
::testing::AssertionResult Near(uint32_t actual, uint32_t expected)
{
    for (int shift = 0; shift < 32; shift += 8) {
        if (std::abs(int((actual >> shift) & 0xFF) - int((expected >> shift) & 0xFF)) > 2)
            return ::testing::AssertionFailure() << std::hex << "0x" << actual << " is not near 0x" << expected;
    }
    return ::testing::AssertionSuccess();
}

uint32_t Channel(uint32_t colour, int c) { return (colour >> (8 * c)) & 0xFF; }

// What the device's add equation gives per channel with the blend modes' factors.
uint32_t Blend(int mode, uint32_t source, uint32_t destination)
{
    uint32_t out = 0;
    for (int c = 0; c < 4; ++c) {
        double s = Channel(source, c) / 255.0, d = Channel(destination, c) / 255.0, a = Channel(source, 3) / 255.0;
        double value = 0;
        switch (mode) {
        case 1: value = s * a + d; break;             // source alpha, one
        case 2: value = s * a + d * (1 - s); break;   // source alpha, inverse source colour
        case 3: value = d * (1 - s); break;           // zero, inverse source colour
        default: value = s * a + d * (1 - a); break;  // source alpha, inverse source alpha
        }
        if (c == 3 && mode == 2) value = s * a + d * (1 - a);  // alpha takes the alpha counterpart
        if (c == 3 && mode == 3) value = d * (1 - a);
        out |= uint32_t(std::min(255.0, value * 255.0 + 0.5)) << (8 * c);
    }
    return out;
}

TEST_F(GlBatch, ATriangleInEachBlendMode)
{
    const uint32_t background = Rgba(64, 128, 192, 255), paint = Rgba(200, 100, 50, 128);
    for (int mode : {0, 1, 2, 3}) {
        GR_Clear(background, 1.0f, 0, ClearFlag_Colour | ClearFlag_DepthStencil);
        GR_SetBlendMode(mode);
        ASSERT_TRUE(AddVertices(PrimitiveKind_TriangleList, {{0, 0, 0, paint}, {64, 0, 0, paint}, {0, 64, 0, paint}}));
        std::vector<uint32_t> pixels = Pixels();
        EXPECT_TRUE(Near(At(pixels, 10, 10), Blend(mode, paint, background))) << "mode " << mode;
        EXPECT_EQ(At(pixels, 60, 60), background) << "mode " << mode;
    }
}

// Quads drawn through the shared indices: a run longer than the indices reach (its last quad
// comes from the second part), then a triangle list over it and a quad over that, each left in
// its place and drawn in its order.
TEST_F(GlBatch, QuadRunsAndWhatComesBetweenThemLandInTheirPlacesAndOrder)
{
    const uint32_t black = Rgba(0, 0, 0, 255), red = Rgba(255, 0, 0, 255), green = Rgba(0, 255, 0, 255),
                   blue = Rgba(0, 0, 255, 255), white = Rgba(255, 255, 255, 255);
    const auto quad = [](ColourVertex* out, float left, float top, float right, float bottom, uint32_t colour) {
        out[0] = {left, top, 0, colour}, out[1] = {right, top, 0, colour};
        out[2] = {right, bottom, 0, colour}, out[3] = {left, bottom, 0, colour};
    };
    GR_Clear(black, 1.0f, 0, ClearFlag_Colour);
    constexpr int32_t Run = 16385;
    auto* run = static_cast<ColourVertex*>(VertexBuilder_AllocQuads(nullptr, VertexFormat_Colour, Run));
    ASSERT_NE(run, nullptr);
    for (int32_t i = 0; i + 1 < Run; ++i) quad(run + 4 * i, 0, 0, 32, 64, red);
    quad(run + 4 * (Run - 1), 32, 32, 64, 64, green);
    ASSERT_TRUE(AddVertices(PrimitiveKind_TriangleList, {{32, 0, 0, blue}, {64, 0, 0, blue}, {32, 64, 0, blue}}));
    auto* last = static_cast<ColourVertex*>(VertexBuilder_AllocQuads(nullptr, VertexFormat_Colour, 1));
    ASSERT_NE(last, nullptr);
    quad(last, 40, 8, 48, 16, white);
    std::vector<uint32_t> pixels = Pixels();
    EXPECT_EQ(At(pixels, 16, 48), red);
    EXPECT_EQ(At(pixels, 60, 60), green);  // under no triangle: x + y > 96
    EXPECT_EQ(At(pixels, 36, 40), blue);   // the triangle over the green quad
    EXPECT_EQ(At(pixels, 58, 2), blue);
    EXPECT_EQ(At(pixels, 44, 12), white);
    EXPECT_EQ(At(pixels, 50, 12), blue);
}

// A batch still open at the frame's end is dropped, and the next frame's vertices take its place
// in the buffer; a fan, copied as a triangle list, lands between batches written in place.
TEST_F(GlBatch, ADroppedBatchLeavesNothingAndAFanLandsBetweenBatchesWrittenInPlace)
{
    const uint32_t black = Rgba(0, 0, 0, 255), red = Rgba(255, 0, 0, 255), green = Rgba(0, 255, 0, 255),
                   blue = Rgba(0, 0, 255, 255), white = Rgba(255, 255, 255, 255);
    GR_Clear(black, 1.0f, 0, ClearFlag_Colour);
    Rectangle(0, 0, 64, 64, red);
    VertexBuilder_EndFrame();
    Rectangle(0, 0, 32, 32, green);
    ASSERT_TRUE(AddVertices(PrimitiveKind_TriangleFan, {{32, 0, 0, blue}, {64, 0, 0, blue}, {64, 32, 0, blue}, {32, 32, 0, blue}}));
    Rectangle(40, 8, 48, 16, white);
    std::vector<uint32_t> pixels = Pixels();
    EXPECT_EQ(At(pixels, 16, 48), black);
    EXPECT_EQ(At(pixels, 48, 48), black);
    EXPECT_EQ(At(pixels, 16, 16), green);
    EXPECT_EQ(At(pixels, 56, 24), blue);
    EXPECT_EQ(At(pixels, 44, 12), white);
}

TEST_F(GlBatch, BlendingOffWritesTheColourAsItIsThroughTheWriteMask)
{
    GR_Clear(Rgba(10, 20, 30, 40), 1.0f, 0, ClearFlag_Colour);
    RenderStates.SetRenderState(RenderState_BlendEnable, 0);
    RenderStates.SetRenderState(RenderState_ColourWriteMask, 0x5);  // red and blue only
    Rectangle(0, 0, 64, 64, Rgba(200, 150, 100, 50));
    EXPECT_EQ(At(Pixels(), 32, 32), Rgba(200, 20, 100, 40));
}

TEST_F(GlBatch, AWholeTargetClearSetsDepthAndStencilThatLaterDrawsTest)
{
    Identity();
    GR_Clear(Rgba(0, 0, 0, 255), 0.5f, 3, ClearFlag_Colour | ClearFlag_DepthStencil);
    RenderStates.SetRenderState(RenderState_DepthTest, 1);
    RenderStates.SetRenderState(RenderState_DepthFunc, 2);  // less
    RenderStates.SetRenderState(RenderState_StencilEnable, 1);
    RenderStates.SetRenderState(RenderState_StencilFunc, 3);  // equal
    RenderStates.SetRenderState(RenderState_StencilRef, 3);
    Rectangle(-1, -1, 0, 1, Rgba(255, 0, 0, 255), 0.6f);  // left half, behind the cleared depth
    Rectangle(0, -1, 1, 1, Rgba(0, 255, 0, 255), 0.4f);   // right half, in front
    std::vector<uint32_t> pixels = Pixels();
    EXPECT_EQ(At(pixels, 16, 32), Rgba(0, 0, 0, 255));
    EXPECT_EQ(At(pixels, 48, 32), Rgba(0, 255, 0, 255));

    RenderStates.SetRenderState(RenderState_StencilRef, 2);  // the stencil holds 3: nothing passes
    Rectangle(0, -1, 1, 1, Rgba(0, 0, 255, 255), 0.1f);
    EXPECT_EQ(At(Pixels(), 48, 32), Rgba(0, 255, 0, 255));
}

TEST_F(GlBatch, APartialViewportClearCoversOnlyTheViewportAndKeepsTheStencil)
{
    GR_Clear(Rgba(0, 0, 0, 255), 1.0f, 5, ClearFlag_Colour | ClearFlag_DepthStencil);
    GR_D3D_Context->RSSetViewport({16, 8, 32, 16});
    GR_Clear(Rgba(0, 0, 255, 255), 0.25f, 0, ClearFlag_Colour | ClearFlag_DepthStencil);
    GR_D3D_Context->RSSetViewport({0, 0, float(kSize), float(kSize)});
    std::vector<uint32_t> pixels = Pixels();
    EXPECT_EQ(At(pixels, 16, 8), Rgba(0, 0, 255, 255));
    EXPECT_EQ(At(pixels, 47, 23), Rgba(0, 0, 255, 255));
    EXPECT_EQ(At(pixels, 15, 8), Rgba(0, 0, 0, 255));
    EXPECT_EQ(At(pixels, 16, 24), Rgba(0, 0, 0, 255));

    // Inside the viewport the depth is now 0.25 and the stencil still 5.
    Identity();
    RenderStates.SetRenderState(RenderState_DepthTest, 1);
    RenderStates.SetRenderState(RenderState_DepthFunc, 2);
    RenderStates.SetRenderState(RenderState_StencilEnable, 1);
    RenderStates.SetRenderState(RenderState_StencilFunc, 3);
    RenderStates.SetRenderState(RenderState_StencilRef, 5);
    Rectangle(-1, -1, 1, 1, Rgba(255, 0, 0, 255), 0.5f);
    pixels = Pixels();
    EXPECT_EQ(At(pixels, 32, 16), Rgba(0, 0, 255, 255));  // behind the viewport's depth
    EXPECT_EQ(At(pixels, 4, 60), Rgba(255, 0, 0, 255));   // in front of the rest
    Rectangle(-1, -1, 1, 1, Rgba(0, 255, 0, 255), 0.1f);  // passes only where the stencil is 5
    pixels = Pixels();
    EXPECT_EQ(At(pixels, 32, 16), Rgba(0, 255, 0, 255));
    EXPECT_EQ(At(pixels, 4, 60), Rgba(0, 255, 0, 255));
}

TEST_F(GlBatch, AWorldTransformMovesScalesAndRotatesAQuad)
{
    GR_Clear(Rgba(0, 0, 0, 255), 1.0f, 0, ClearFlag_Colour);
    Matrix world;
    Matrix_BuildTransform(&world, {20, 30, 0}, {0, 0, 0}, {2, 1, 1});
    GR_SetMatrix(MatrixSlot_World, world);
    Rectangle(0, 0, 10, 10, Rgba(255, 255, 255, 255));
    std::vector<uint32_t> pixels = Pixels();
    EXPECT_EQ(At(pixels, 21, 31), Rgba(255, 255, 255, 255));
    EXPECT_EQ(At(pixels, 38, 38), Rgba(255, 255, 255, 255));
    EXPECT_EQ(At(pixels, 41, 35), Rgba(0, 0, 0, 255));
    EXPECT_EQ(At(pixels, 25, 41), Rgba(0, 0, 0, 255));
    EXPECT_EQ(At(pixels, 19, 35), Rgba(0, 0, 0, 255));

    // A quarter turn about z takes (x, y) to (y, -x) as a row vector.
    GR_Clear(Rgba(0, 0, 0, 255), 1.0f, 0, ClearFlag_Colour);
    Matrix_BuildTransform(&world, {32, 32, 0}, {0, 0, 90}, {1, 1, 1});
    GR_SetMatrix(MatrixSlot_World, world);
    Rectangle(0, 0, 20, 8, Rgba(255, 255, 255, 255));
    pixels = Pixels();
    EXPECT_EQ(At(pixels, 36, 20), Rgba(255, 255, 255, 255));
    EXPECT_EQ(At(pixels, 36, 36), Rgba(0, 0, 0, 255));
    EXPECT_EQ(At(pixels, 20, 36), Rgba(0, 0, 0, 255));
}

TEST_F(GlBatch, AlphaTestAndFogInThePixelShader)
{
    Identity();
    GR_Clear(Rgba(0, 0, 0, 255), 1.0f, 0, ClearFlag_Colour);
    RenderStates.SetRenderState(RenderState_BlendEnable, 0);
    RenderStates.SetRenderState(RenderState_AlphaTest, 1);
    RenderStates.SetRenderState(RenderState_AlphaRef, 128);
    Rectangle(-1, -1, 0, 1, Rgba(255, 0, 0, 127));  // alpha not above the reference: discarded
    Rectangle(0, -1, 1, 1, Rgba(255, 0, 0, 129));
    std::vector<uint32_t> pixels = Pixels();
    EXPECT_EQ(At(pixels, 16, 32), Rgba(0, 0, 0, 255));
    EXPECT_EQ(At(pixels, 48, 32), Rgba(255, 0, 0, 129));

    RenderStates.SetRenderState(RenderState_AlphaTest, 0);
    RenderStates.SetRenderState(RenderState_FogEnable, 1);
    RenderStates.SetRenderState(RenderState_FogColour, int32_t(Rgba(0, 0, 255, 0)));
    RenderStates.SetRenderState(RenderState_FogStart, RenderState_FromFloat(0.0f));
    RenderStates.SetRenderState(RenderState_FogEnd, RenderState_FromFloat(1.0f));
    Rectangle(-1, -1, 1, 1, Rgba(255, 0, 0, 255), 0.5f);  // half way into the fog
    EXPECT_TRUE(Near(At(Pixels(), 32, 32), Rgba(128, 0, 128, 255)));
}

TEST_F(GlBatch, TheLitShaderAddsDirectionalLightToTheAmbient)
{
    // The normal pair samples stage 0: a white texel there leaves the lit colour as it is.
    GpuPtr<GpuTexture2D> white;
    GpuPtr<GpuShaderResourceView> whiteView;
    GpuTexture2DDesc desc = {1, 1, 1, GpuFormat_R8G8B8A8_UNorm, 1, GpuUsage_Default, GpuBind_ShaderResource};
    ASSERT_EQ(GR_D3D_Device->CreateTexture2D(desc, white.Out()), GpuResult_Ok);
    const uint32_t texel = 0xFFFFFFFF;
    ASSERT_EQ(GR_D3D_Context->UpdateSubresource(white, 0, nullptr, &texel, 4), GpuResult_Ok);
    ASSERT_EQ(GR_D3D_Device->CreateShaderResourceView(white, whiteView.Out()), GpuResult_Ok);
    GpuShaderResourceView* view = whiteView;
    GR_D3D_Context->PSSetShaderResources(0, 1, &view);

    Identity();
    GR_Clear(Rgba(0, 0, 0, 255), 1.0f, 0, ClearFlag_Colour);
    LightBlock.ambient[0] = LightBlock.ambient[1] = LightBlock.ambient[2] = 0.2f;
    LightBlock.lights[0] = {LightKind_Directional, true, {0.5f, 0.25f, 0.0f, 1.0f}, {0.0f, 0.0f, 1.0f}, 0.0f};
    D3DState_MarkDirty(D3DDirty_LightConstants);
    RenderStates.SetRenderState(RenderState_Lighting, 1);
    VertexBuilder_Flush();
    auto* quad =
        static_cast<Vertex36*>(VertexBuilder_Alloc(PrimitiveKind_TriangleStrip, nullptr, VertexFormat_Normal, 4));
    ASSERT_NE(quad, nullptr);
    const float corners[4][2] = {{-1, -1}, {-1, 1}, {1, -1}, {1, 1}};
    for (int i = 0; i < 4; ++i)
        quad[i] = {corners[i][0], corners[i][1], 0.5f, 0, 0, -1, Rgba(255, 255, 255, 255), 0, 0};
    uint32_t lit = At(Pixels(), 32, 32);
    LightBlock = {{0.0f, 0.0f, 0.0f, 1.0f}, {}};
    D3DState_MarkDirty(D3DDirty_LightConstants);
    GR_D3D_Context->ClearState();
    // White lit by (0.5, 0.25, 0) facing the light, plus an ambient of 0.2.
    EXPECT_TRUE(Near(lit, Rgba(179, 115, 51, 255)));
}

}  // namespace
