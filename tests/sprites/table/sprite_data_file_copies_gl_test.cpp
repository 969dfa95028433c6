// Copies of sprites read from a builder-made data file, on OpenGL, headless: a duplicate of a
// frame stored at half size on its page rebuilds a bitmap of half the frame's bounding size with
// the image at half its offsets; an assigned copy shares the data file's entries and has no masks.
#include "gfx/support/gl_graphics_support.h"
#include "sprites/pixel_colours.h"

#include "datafile/png.h"
#include "datafile/sprite_masks.h"
#include "datafile/writer.h"

#include "core/data_image/game_data.h"
#include "gfx/textures/bitmap32.h"
#include "gfx/textures/texture_page_chunk.h"
#include "gfx/textures/texture_table.h"
#include "gfx/textures/textured_quads.h"
#include "shell/datafile/game_data_passes.h"
#include "sprites/table/sprite_chunks.h"
#include "sprites/table/sprite_table.h"

#include "data_file_image.h"

#include <cstring>

namespace {

class SpriteDataFileCopies : public GlGraphics {
protected:
    // "spr_half": 8 x 4 with a mask; its page holds the 2 x 1 image (red, blue) that covers the
    // 4 x 2 rectangle at (2, 2) of the frame, so the page is at half size.
    void SetUp() override
    {
        GlGraphics::SetUp();
        const std::vector<uint8_t> rgba = {255, 0, 0, 255, 0, 0, 255, 255};
        datafile::Game game = datafile::MinimalGame();
        game.texturePageEntries = {{.sourceWidth = 2, .sourceHeight = 1, .targetX = 2, .targetY = 2, .targetWidth = 4,
            .targetHeight = 2, .boundingWidth = 8, .boundingHeight = 4}};
        game.texturePages = {datafile::TexturePageFromPixels(2, 1, rgba)};
        std::vector<uint8_t> frame(8 * 4 * 4, 0);
        frame[0] = frame[3] = 255;
        game.sprites = {datafile::Sprite{.name = "spr_half", .width = 8, .height = 4, .frames = {0},
            .masks = {datafile::SpriteMaskFromPixels(8, 4, frame)}}};
        const Image image = datafile::WriteDataFile(game);
        GameData.image = static_cast<uint8_t*>(MemoryManager_Alloc(image.size(), __FILE__, __LINE__, false));
        std::memcpy(GameData.image, image.data(), image.size());
        GameData.size = uint32_t(image.size());
        DataImageReader entries(GameData.image, GameData.size, ReaderChunkOf(image, "TPAG"));
        TexturePageEntry_LoadChunk(entries);
        DataImageReader pages(GameData.image, GameData.size, ReaderChunkOf(image, "TXTR"));
        TexturePage_LoadChunk(pages);
        DataImageReader sprites(GameData.image, GameData.size, ReaderChunkOf(image, "SPRT"));
        Sprite_LoadChunk(sprites);
        Sprite_CheckFrameEntries(GameData.image, GameData.size);
        Sprite_InitTextures();
    }

    void TearDown() override
    {
        Sprite_FreeAll();
        GameData_Free();
        GR_Texture_FreeAll();
        GlGraphics::TearDown();
    }
};

}  // namespace

TEST_F(SpriteDataFileCopies, ADuplicateOfAHalfSizePageRebuildsAHalfSizeBitmap)
{
    const int32_t copy = Sprite_Duplicate(0);
    ASSERT_GE(copy, 0);
    const CSprite& duplicate = *Sprite_GetByIndex(copy);
    ASSERT_EQ(duplicate.bitmapCount, 1);
    const CBitmap32& bitmap = *duplicate.bitmaps[0];
    ASSERT_EQ(bitmap.GetWidth(), 4);
    ASSERT_EQ(bitmap.GetHeight(), 2);
    int32_t bytes = 0;
    const uint32_t* pixels = bitmap.GetPixelData(&bytes);
    const std::vector<uint32_t> expected = {0, 0, 0, 0, 0, Red, Blue, 0};
    EXPECT_EQ(std::vector<uint32_t>(pixels, pixels + 8), expected);
    EXPECT_EQ(duplicate.entries[0]->targetWidth, 8) << "the new entry keeps the display size";
    EXPECT_EQ(duplicate.entries[0]->boundingWidth, 8);
    EXPECT_EQ(duplicate.width, 8);
}

TEST_F(SpriteDataFileCopies, AnAssignedCopySharesTheEntriesAndHasNoMasks)
{
    const CSprite& data = *Sprite_GetByIndex(0);
    ASSERT_EQ(data.CollisionMaskCount(), 1);
    const int32_t to = Sprite_CreateEmpty();
    ASSERT_TRUE(Sprite_Assign(to, 0));
    const CSprite& copy = *Sprite_GetByIndex(to);
    EXPECT_FALSE(copy.ownsEntries);
    ASSERT_EQ(copy.entryCount, 1);
    EXPECT_EQ(copy.entries[0], data.entries[0]);
    EXPECT_EQ(copy.CollisionMaskCount(), 0);
    EXPECT_EQ(copy.bitmapCount, 0);
    EXPECT_EQ(copy.width, 8);
    EXPECT_STREQ(copy.name, Sprite_GetName(to));
}
