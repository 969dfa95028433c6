// The TXTR pages of builder-made data files become textures of the texture table, the TPAG
// entries name them, and a page draws on OpenGL.
#include "gfx/support/gl_graphics_support.h"
#include "gfx/textures/texture_data_file.h"

#include "gfx/batch/render_target_clear.h"
#include "gfx/textures/texture_table.h"
#include "gfx/textures/textured_quads.h"

#include <gtest/gtest.h>

namespace {

// Emptying the table after each test matters because the test below relies on exact ids: its pages
// must land on 1 and 2.
class TexturePages : public testing::Test {
protected:
    void TearDown() override
    {
        GR_Texture_FreeAll();
        GameData_Free();
    }
};

TEST_F(TexturePages, PagesOfTheDataFileBecomeTexturesAndTheEntriesNameThem)
{
    GR_Texture_CreateFromData(1, 1, reinterpret_cast<const uint8_t*>("\xFF\xFF\xFF\xFF"), 4);  // takes id 0
    datafile::Game game = datafile::MinimalGame();
    // Page 0 carries pixels; page 1 has only its measurements, so it gets a table entry without a
    // native texture.
    game.texturePages = {SolidPage(8, 4, 0xFF0000FF), datafile::TexturePage{.mipCount = 2, .width = 64, .height = 32}};
    game.texturePages[0].mipCount = 3;
    game.texturePages[0].flags = 1;
    // The entries name the pages crosswise, so using an entry's own index in place of its page
    // would be caught. With id 0 taken, a page's id is its number plus one: entry 0 names page 1,
    // id 2.
    game.texturePageEntries = {{.sourceWidth = 8, .sourceHeight = 4, .page = 1}, {.page = 0}};
    ASSERT_TRUE(LoadTextureGame(game));
    const TextureEntry* loaded = GR_Texture_GetEntry(1);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->pageIndex, 0);
    EXPECT_EQ(loaded->width, 8);
    // One texel of a page 4 pixels high: 1 / 4 = 0.25.
    EXPECT_FLOAT_EQ(loaded->texelHeight, 0.25f);
    ASSERT_NE(loaded->native, nullptr);
    EXPECT_EQ(loaded->native->mipCount, 3u);
    EXPECT_NE(loaded->native->flags & D3DTextureFlag_MarkedForMips, 0u);
    EXPECT_EQ(loaded->native->flags & D3DTextureFlag_NotScalable, 0u);
    const TextureEntry* external = GR_Texture_GetEntry(2);
    ASSERT_NE(external, nullptr);
    EXPECT_EQ(external->native, nullptr);
    EXPECT_EQ(external->textureWidth, 64);
    EXPECT_FLOAT_EQ(external->texelWidth, 1.0f / 64);
    EXPECT_EQ(external->mipCount, 2);
    EXPECT_EQ(GR_Texture_Get(2, false, false, false, true), nullptr);
    // With the second argument true the page counts as ready although it has no image; the Get
    // above, with false there, finds nothing to draw.
    EXPECT_TRUE(GR_Texture_EnsureLoaded(2, true, false, false, true));
    const std::vector<uint32_t>& entries = GameData.texturePageEntries;
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(TexturePageEntry_TextureId(GameData.image + entries[0]), 2);
    EXPECT_EQ(TexturePageEntry_TextureId(GameData.image + entries[1]), 1);
}

class GlTexturePages : public GlGraphics {
protected:
    void TearDown() override
    {
        // The textures go while the GL graphics are still up; the base class takes those down
        // last.
        GR_Texture_FreeAll();
        GameData_Free();
        GlGraphics::TearDown();
    }
};

TEST_F(GlTexturePages, AnEntryOfABuilderMadePageDrawsItsRectangle)
{
    // An 8 x 8 page: red left half, green right half; the entry is the green 4 x 8 half.
    std::vector<uint8_t> rgba(8 * 8 * 4);
    // i % 8 is the column: 0 to 3 become red, 4 to 7 green. In 0xAABBGGRR order 0xFF0000FF is red.
    for (size_t i = 0; i < 64; ++i) {
        uint32_t colour = i % 8 < 4 ? 0xFF0000FFu : 0xFF00FF00u;
        std::memcpy(&rgba[i * 4], &colour, 4);
    }
    datafile::Game game = datafile::MinimalGame();
    game.texturePages = {datafile::TexturePageFromPixels(8, 8, rgba)};
    game.texturePageEntries = {{.sourceX = 4, .sourceY = 0, .sourceWidth = 4, .sourceHeight = 8, .targetWidth = 4,
        .targetHeight = 8, .boundingWidth = 4, .boundingHeight = 8, .page = 0}};
    ASSERT_TRUE(LoadTextureGame(game));
    // The table holds offsets into the loaded image, so the entry is used in place and is valid
    // only until GameData_Free().
    auto* entry = reinterpret_cast<TexturePageEntry*>(GameData.image + GameData.texturePageEntries[0]);
    GR_Clear(0xFF000000, 1.0f, 0, 1);
    ASSERT_TRUE(GR_TPE_Draw(entry, 0, 0, 8, 4, 2, 2, 0, 0xFFFFFF, 1.0f));  // 8 x 16 pixels at (8, 4)
    std::vector<uint32_t> pixels = Pixels();
    // Scaled by 2, the 4 x 8 entry covers x 8 to 15 and y 4 to 19. The loop leaves out the
    // outermost pixels, and the three checks after it look left of, right of and below the
    // rectangle, where the clear colour must remain.
    for (uint32_t y = 5; y < 19; ++y)
        for (uint32_t x = 9; x < 15; ++x) EXPECT_EQ(At(pixels, x, y), 0xFF00FF00u) << x << "," << y;
    EXPECT_EQ(At(pixels, 7, 10), 0xFF000000u);
    EXPECT_EQ(At(pixels, 17, 10), 0xFF000000u);
    EXPECT_EQ(At(pixels, 10, 21), 0xFF000000u);
}

}  // namespace
