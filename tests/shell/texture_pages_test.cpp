// The TXTR pages of builder-made data files become textures of the texture table, and the TPAG
// entries name them.
#include "texture_data_file.h"

#include "gfx/texture_table.h"

#include <gtest/gtest.h>

namespace {

// The texture table and GameData outlive a single test, so teardown empties both. A texture left
// over would shift the ids 1 and 2 that the checks below rely on.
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
    // With id 0 taken, page numbers and texture ids differ: page 0 becomes texture 1 and page 1
    // texture 2. An entry that kept its bare page number would then be noticed.
    GR_Texture_CreateFromData(1, 1, reinterpret_cast<const uint8_t*>("\xFF\xFF\xFF\xFF"), 4);  // takes id 0
    datafile::Game game = datafile::MinimalGame();
    // The second page has a size and a mip count but no pixels, so its entry is filled in while
    // its native texture stays null.
    game.texturePages = {SolidPage(8, 4, 0xFF0000FF), datafile::TexturePage{.mipCount = 2, .width = 64, .height = 32}};
    game.texturePages[0].mipCount = 3;
    game.texturePages[0].flags = 1;
    // The entries name the pages in reverse, so entry 0 must end at texture 2 and entry 1 at
    // texture 1.
    game.texturePageEntries = {{.sourceWidth = 8, .sourceHeight = 4, .page = 1}, {.page = 0}};
    ASSERT_TRUE(LoadTextureGame(game));
    const TextureEntry* loaded = GR_Texture_GetEntry(1);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->pageIndex, 0);
    EXPECT_EQ(loaded->width, 8);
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
    EXPECT_TRUE(GR_Texture_EnsureLoaded(2, true, false, false, true));
    // The list holds offsets into the loaded image, so an entry is reached by adding
    // GameData.image.
    const std::vector<uint32_t>& entries = GameData.texturePageEntries;
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(TexturePageEntry_TextureId(GameData.image + entries[0]), 2);
    EXPECT_EQ(TexturePageEntry_TextureId(GameData.image + entries[1]), 1);
}

}  // namespace
