// Textured quads into the batch on the recording back end: the guards of tiling (zero sizes and
// the tile cap), page entries written by the primitives, clipped parts and missing textures.
#include "gfx/support/graphics_test_support.h"

#include "gfx/textures/texture_table.h"
#include "gfx/textures/textured_quads.h"

#include <gmock/gmock.h>

#include <cstdio>

namespace {

class TexturedQuads : public RecordingGraphics {
protected:
    void SetUp() override
    {
        RecordingGraphics::SetUp();
        const uint32_t pixels[4] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
        texture_ = GR_Texture_CreateFromData(2, 2, reinterpret_cast<const uint8_t*>(pixels), sizeof pixels);
        page_ = {0, 0, 2, 2, 1, 1, 2, 2, 4, 4, int16_t(texture_)};
        GR_SetView2D(0, 0, 100, 100, 0);
        ClearLog();
    }

    void TearDown() override
    {
        VertexBuilder_EndFrame();
        GR_Texture_FreeAll();
        RecordingGraphics::TearDown();
    }

    // Vertices drawn since the log was cleared.
    uint64_t DrawnVertices()
    {
        VertexBuilder_Flush();
        return RecordingGraphics::DrawnVertices();
    }

    int32_t texture_ = -1;
    TexturePageEntry page_{};
};

TEST_F(TexturedQuads, TilesOfNoSizeAreRefusedAndTheirCountIsCapped)
{
    EXPECT_FALSE(GR_Texture_DrawTiled(texture_, 0, 0, 0, 0, 0.4f, 1, true, true, 0, 0, 100, 100, 0xFFFFFF, 1));
    EXPECT_FALSE(GR_Texture_DrawTiled(texture_, 0, 0, 0, 0, 0.0001f, 0.0001f, true, true, 0, 0, 100, 100, 0, 1));
    EXPECT_EQ(DrawnVertices(), 0u);
    EXPECT_TRUE(GR_Texture_DrawTiled(texture_, 0, 0, 0, 0, 1, 1, true, true, 0, 0, 10, 10, 0xFFFFFF, 1));
    EXPECT_EQ(DrawnVertices(), 6u * 5 * 5);  // 25 fans of 4, each drawn as two triangles
    ClearLog();
    TexturePageEntry flat = page_;
    flat.boundingWidth = 0;
    EXPECT_FALSE(GR_TPE_DrawTiled(&flat, 0, 0, 0, 0, 1, 1, true, true, 0xFFFFFF, 1));
    // 0.001 of a 4-pixel tile over a 100-pixel view asks for some 25000 x 25000 tiles.
    EXPECT_TRUE(GR_TPE_DrawTiled(&page_, 0, 0, 0, 0, 0.001f, 0.001f, true, true, 0xFFFFFF, 1));
    uint64_t drawn = DrawnVertices();
    EXPECT_GT(drawn, 0u);
    EXPECT_LE(drawn, uint64_t(kMaxTiles) * 6);
}

TEST_F(TexturedQuads, AnEntryWithoutTargetWidthDrawsOnePixelWideAndKeepsIt)
{
    page_.targetWidth = 0;
    EXPECT_TRUE(GR_TPE_Draw(&page_, 0, 0, 0, 0, 1, 1, 0, 0xFFFFFF, 1));
    EXPECT_EQ(page_.targetWidth, 1);
    EXPECT_EQ(DrawnVertices(), 6u);
}

TEST_F(TexturedQuads, APartBeyondTheTrimmedImageDrawsNothingButSucceeds)
{
    EXPECT_TRUE(GR_TPE_DrawPart(&page_, 3, 0, 2, 2, 0, 0, 1, 1, 0, 0xFFFFFF, 1));
    EXPECT_EQ(DrawnVertices(), 0u);
    EXPECT_TRUE(GR_TPE_DrawPart(&page_, 0, 0, 4, 4, 0, 0, 1, 1, 0, 0xFFFFFF, 1));
    EXPECT_EQ(DrawnVertices(), 6u);
}

TEST_F(TexturedQuads, AMissingTextureDrawsNothing)
{
    int32_t external = GR_Texture_CreateFromPage(nullptr, 0, true);
    GR_Textures[external]->pageIndex = 0;
    TexturePageEntry page = page_;
    page.textureId = int16_t(external);
    EXPECT_FALSE(GR_Texture_Draw(external, 0, 0, 0, 0, 1, 1, 0, 0xFFFFFF, 1));
    EXPECT_FALSE(GR_TPE_Draw(&page, 0, 0, 0, 0, 1, 1, 0, 0xFFFFFF, 1));
    EXPECT_FALSE(GR_TPE_Draw(nullptr, 0, 0, 0, 0, 1, 1, 0, 0xFFFFFF, 1));
    EXPECT_FALSE(GR_Texture_DrawSimple(-1, 0, 0));
    EXPECT_EQ(DrawnVertices(), 0u);
}

}  // namespace
