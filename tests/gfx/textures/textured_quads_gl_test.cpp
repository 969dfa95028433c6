// Textures drawn for real on OpenGL, headless, with the default render states (linear filtering
// and the default mip setting): quads of whole textures, a render target drawn into and read
// back with its zero margins, and pixels written into a texture.
#include "gfx/support/gl_graphics_support.h"

#include "gfx/batch/render_target_clear.h"
#include "gfx/textures/render_target_stack.h"
#include "gfx/textures/texture_table.h"
#include "gfx/textures/textured_quads.h"
#include "sprites/pixel_colours.h"

#include <gmock/gmock.h>

namespace {

using ::testing::ElementsAreArray;

constexpr uint32_t kBackground = 0xFF000000;

class GlTextures : public GlGraphics {
protected:
    void TearDown() override
    {
        RenderTargetStack_Reset();
        GR_Texture_FreeAll();
        GlGraphics::TearDown();
    }

    // A 4 x 4 texture of 2 x 2 quadrants: red, green / blue, white.
    static int32_t Quadrants()
    {
        uint32_t pixels[16];
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) pixels[y * 4 + x] = y < 2 ? (x < 2 ? Red : Green) : (x < 2 ? Blue : White);
        return GR_Texture_CreateFromData(4, 4, reinterpret_cast<const uint8_t*>(pixels), sizeof pixels);
    }
};

TEST_F(GlTextures, AWholeTextureQuadShowsEachQuadrantWhereItBelongs)
{
    GR_Clear(kBackground, 1.0f, 0, 1);
    int32_t id = Quadrants();
    ASSERT_GE(id, 0);
    ASSERT_TRUE(GR_Texture_Draw(id, 0, 0, 8, 8, 4, 4, 0, 0xFFFFFF, 1.0f));
    std::vector<uint32_t> pixels = Pixels();
    EXPECT_EQ(At(pixels, 11, 11), Red);
    EXPECT_EQ(At(pixels, 20, 11), Green);
    EXPECT_EQ(At(pixels, 11, 20), Blue);
    EXPECT_EQ(At(pixels, 20, 20), White);
    EXPECT_EQ(At(pixels, 4, 4), kBackground);
    EXPECT_EQ(At(pixels, 25, 25), kBackground);
}

TEST_F(GlTextures, APartTurnedAQuarterLiesOnItsSide)
{
    GR_Clear(kBackground, 1.0f, 0, 1);
    int32_t id = Quadrants();
    // The top half (red, green), 8 pixels a texel, turned by +90 degrees about (8, 24): x runs up.
    ASSERT_TRUE(GR_Texture_DrawPart(id, 0, 0, 4, 2, 8, 24, 4, 4, float(M_PI / 2), 0xFFFFFF, 1.0f));
    std::vector<uint32_t> pixels = Pixels();
    EXPECT_EQ(At(pixels, 11, 20), Red);
    EXPECT_EQ(At(pixels, 11, 11), Green);
    EXPECT_EQ(At(pixels, 20, 20), kBackground);
}

TEST_F(GlTextures, ARenderTargetReadsBackWithZeroMarginsAndTakesWrittenPixels)
{
    int32_t red = GR_Texture_CreateFromData(1, 1, reinterpret_cast<const uint8_t*>(&Red), 4);
    D3DTexture* target = D3DTexture_Create(5, 5, 0, D3DTextureCreate_RenderTarget, D3DTextureFormat_RGBA8);
    ASSERT_TRUE(RenderTargetStack_Push());
    ASSERT_TRUE(RenderTargetStack_SetTarget(0, target));
    GR_D3D_SetViewport(0, 0, 5, 5);
    GR_SetView2D(0, 0, 5, 5, 0);
    GR_Clear(0, 1.0f, 0, 1);
    ASSERT_TRUE(GR_Texture_Draw(red, 0, 0, 0, 0, 5, 5, 0, 0xFFFFFF, 1.0f));
    ASSERT_TRUE(RenderTargetStack_Pop());
    uint32_t* row = GR_Texture_ReadPixels(target, -10, 2, 20, 1);
    ASSERT_NE(row, nullptr);
    std::vector<uint32_t> expected(20, 0);
    std::fill(expected.begin() + 10, expected.begin() + 15, Red);
    EXPECT_THAT(std::vector<uint32_t>(row, row + 20), ElementsAreArray(expected));
    MemoryManager_Free(row);
    EXPECT_EQ(GR_Texture_ReadPixels(target, 5, 0, 3, 3), nullptr);

    const uint32_t blue[4] = {Blue, Blue, Blue, Blue};
    GR_Texture_WritePixels(blue, target, 4, 3, 2, 2);  // only (4, 3) and (4, 4) lie on the target
    uint32_t* all = GR_Texture_ReadPixels(target, 0, 0, 5, 5);
    ASSERT_NE(all, nullptr);
    EXPECT_EQ(all[3 * 5 + 4], Blue);
    EXPECT_EQ(all[4 * 5 + 4], Blue);
    EXPECT_EQ(all[4 * 5 + 3], Red);
    EXPECT_EQ(all[2 * 5 + 4], Red);
    MemoryManager_Free(all);
    D3DTexture_Free(target);
}

}  // namespace
