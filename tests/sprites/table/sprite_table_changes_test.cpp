// Sprites added from image files, duplicated and assigned, on the recording device, which keeps
// texture pixels so that frames can be read back.
#include "gfx/support/graphics_test_support.h"

#include "datafile/png.h"

#include "gfx/textures/bitmap.h"
#include "gfx/textures/bitmap32.h"
#include "gfx/textures/texture_reference.h"
#include "gfx/textures/texture_table.h"
#include "gfx/textures/textured_quads.h"
#include "sprites/table/sprite_table.h"

#include "data_file_image.h"
#include "temp_folder.h"

#include <filesystem>
#include <memory>

namespace {

// Fixture for tests that change the global sprite table. Each test builds its sprites from slot 0,
// because the table is emptied after the one before it; the fixed indices in the tests rely on
// that.
class SpriteChanges : public RecordingGraphics {
protected:
    void TearDown() override
    {
        // Sprites refer to textures by id, so the table is emptied while those textures still
        // exist, and both go before the base class takes the recording device down.
        Sprite_FreeAll();
        GR_Texture_FreeAll();
        RecordingGraphics::TearDown();
    }

    // A PNG of width x height pixels whose red byte is the column, fully opaque.
    std::string PngFile(const char* name, uint32_t width, uint32_t height)
    {
        std::vector<uint8_t> rgba;
        for (uint32_t row = 0; row < height; ++row) {
            // The cast to uint8_t wraps at 256, so a red byte names one column only in images up
            // to 256 wide; the widest here is 100.
            for (uint32_t col = 0; col < width; ++col) rgba.insert(rgba.end(), {uint8_t(col), 0, 0, 255});
        }
        const std::filesystem::path path = folder_ / name;
        WriteImageFile(path, datafile::EncodePng(width, height, rgba));
        return path.string();
    }

    const TempFolder folder_{"sprites"};
};

// Indexes the frame's pixels as tightly packed rows of sprite.width, with no check on frame, col
// or row. The byte count the call hands back is ignored. Red is the lowest byte of a pixel, hence
// the 0xFF masks in the tests.
uint32_t PixelOf(const CSprite& sprite, int32_t frame, int32_t col, int32_t row)
{
    int32_t bytes = 0;
    return sprite.bitmaps[frame]->GetPixelData(&bytes)[row * sprite.width + col];
}

}  // namespace

TEST_F(SpriteChanges, AStripFileBecomesFramesAndAFailedAddGivesItsSlotBack)
{
    const std::string strip = PngFile("strip.png", 100, 20);
    // A failed add must give its slot back, or the next sprite would land at 1 instead of 0.
    EXPECT_EQ(Sprite_Add((folder_ / "missing.png").c_str(), 1, false, false, false, 0, 0), -1);
    EXPECT_EQ(Sprites.count, 0);
    // Three frames from 100 columns are 100 / 3 = 33 wide; the last column, 99, belongs to no
    // frame.
    const int32_t index = Sprite_Add(strip.c_str(), 3, true, false, false, 1, 2);
    ASSERT_EQ(index, 0);
    const CSprite& sprite = *Sprite_GetByIndex(index);
    EXPECT_EQ(sprite.frameCount, 3);
    EXPECT_EQ(sprite.width, 33);
    EXPECT_EQ(sprite.height, 20);
    EXPECT_EQ(sprite.originY, 2);
    // Frame 1 starts at column 33, and the last column of frame 2 is 2 * 33 + 32 = 98.
    EXPECT_EQ(PixelOf(sprite, 1, 0, 0) & 0xFF, 33u);
    EXPECT_EQ(PixelOf(sprite, 2, 32, 0) & 0xFF, 98u);
    // The caller owns the bitmap it gets, so it goes into a unique_ptr. A frame number past the
    // end gives null and does not wrap round.
    std::unique_ptr<TBitmap> saved(sprite.GetFrameBitmap(2));
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(saved->GetWidth(), 33);
    EXPECT_EQ(sprite.GetFrameBitmap(3), nullptr);
    EXPECT_TRUE(sprite.ownsEntries);
    EXPECT_EQ(sprite.entries[2]->textureId, sprite.textureIds[2]);
    EXPECT_EQ(sprite.CollisionMaskCount(), 0);  // precise, but with its background kept
    EXPECT_STREQ(Sprite_GetName(index), "__newsprite0");
    // A frame count of 0 is taken as 1, and one larger than the image is wide is cut to the width:
    // 1000000 becomes 100.
    EXPECT_EQ(Sprite_Add(strip.c_str(), 0, false, false, false, 0, 0), 1);
    EXPECT_EQ(Sprite_GetByIndex(1)->width, 100);
    EXPECT_EQ(Sprite_Add(strip.c_str(), 1000000, false, false, false, 0, 0), 2);
    EXPECT_EQ(Sprite_GetByIndex(2)->frameCount, 100);
}

TEST_F(SpriteChanges, ADuplicateOfAHalfSizePageKeepsItsDisplaySize)
{
    std::vector<uint32_t> pixels(8 * 4, 0xFF0000FFu);
    const int32_t page = GR_Texture_CreateFromData(8, 4, reinterpret_cast<const uint8_t*>(pixels.data()), uint32_t(pixels.size() * 4));
    // The page holds the 8 x 4 image at half size: 4 x 2 pixels at (2, 1).
    TexturePageEntry entry{2, 1, 4, 2, 0, 0, 8, 4, 8, 4, int16_t(page)};
    // A sprite as a data file would give it: page entries but no bitmaps. The entry lives on the
    // test's stack, so ownsEntries is left alone and the sprite must not delete it.
    CSprite* data = Sprite_GetByIndex(Sprite_CreateEmpty());
    data->width = 8, data->height = 4, data->frameCount = data->entryCount = 1;
    data->entries = new TexturePageEntry*[1]{&entry};
    const int32_t copy = Sprite_Duplicate(0);
    ASSERT_EQ(copy, 1);
    const CSprite& duplicate = *Sprite_GetByIndex(copy);
    ASSERT_TRUE(duplicate.ownsEntries);
    EXPECT_EQ(duplicate.bitmapCount, 1);
    // Only 4 x 2 pixels can be read back from the page, yet the copy's own entry must still
    // stretch them over 8 x 4, or the duplicate would show at half size.
    EXPECT_EQ(duplicate.entries[0]->targetWidth, 8);
    EXPECT_EQ(duplicate.entries[0]->boundingHeight, 4);
    EXPECT_EQ(duplicate.entries[0]->sourceWidth, 4);

    entry.sourceWidth = 0;  // nothing to read back: the duplicate shares the entries
    const CSprite& shared = *Sprite_GetByIndex(Sprite_Duplicate(0));
    EXPECT_FALSE(shared.ownsEntries);
    EXPECT_EQ(shared.entries[0], &entry);
    EXPECT_EQ(Sprite_GetByIndex(0)->entries[0], &entry);
}

TEST_F(SpriteChanges, AssigningADataSpriteSharesItsEntriesWithoutMasks)
{
    TexturePageEntry entry{0, 0, 4, 4, 0, 0, 4, 4, 4, 4, -1};
    CSprite* data = Sprite_GetByIndex(Sprite_CreateEmpty());
    data->width = data->height = 4;
    data->frameCount = data->entryCount = 1;
    data->entries = new TexturePageEntry*[1]{&entry};
    Sprite_CreateEmpty();
    // Slot 1 takes the content of slot 0. Assigning a sprite to itself also succeeds, while an
    // index past the two slots fails both as destination and as source.
    EXPECT_TRUE(Sprite_Assign(1, 0));
    EXPECT_TRUE(Sprite_Assign(0, 0));
    EXPECT_FALSE(Sprite_Assign(2, 0));
    EXPECT_FALSE(Sprite_Assign(1, 5));
    const CSprite& to = *Sprite_GetByIndex(1);
    EXPECT_EQ(to.entries[0], &entry);
    EXPECT_FALSE(to.ownsEntries);
    EXPECT_EQ(to.CollisionMaskCount(), 0);
    // The name belongs to the slot and is not copied with the content.
    EXPECT_STREQ(to.name, "__newsprite1");
    EXPECT_TRUE(Sprite_Delete(0));  // the copy's entries outlive the source's slot
    EXPECT_EQ(to.GetFrameTexture(0).entry, &entry);
}

TEST_F(SpriteChanges, ReplaceLoadsIntoAnySlotOfTheTableAndKeepsItsName)
{
    const std::string strip = PngFile("strip.png", 100, 20);
    Sprite_CreateEmpty();
    Sprite_CreateEmpty();
    // 100 columns in 4 frames make each 25 wide, the width the failed load below must leave in
    // place.
    EXPECT_TRUE(Sprite_Replace(0, strip.c_str(), 4, true, false, false, 0, 0));
    EXPECT_EQ(Sprite_GetByIndex(0)->width, 25);
    EXPECT_STREQ(Sprite_GetByIndex(0)->name, "__newsprite0");
    EXPECT_FALSE(Sprite_Replace(0, (folder_ / "missing.png").c_str(), 1, true, false, false, 0, 0));
    EXPECT_EQ(Sprite_GetByIndex(0)->width, 25);  // a failed load leaves the sprite as it was
    // Slot 2 lies past the table's two slots, and replacing never adds one. Slot 1, once deleted,
    // is still within the count and can be filled again.
    EXPECT_FALSE(Sprite_Replace(2, strip.c_str(), 1, true, false, false, 0, 0));
    ASSERT_TRUE(Sprite_Delete(1));
    EXPECT_TRUE(Sprite_Replace(1, strip.c_str(), 1, true, false, false, 0, 0));
    EXPECT_EQ(Sprite_GetByIndex(1)->width, 100);
    // The refilled slot holds a new sprite, which has to be told its index again.
    EXPECT_EQ(Sprite_GetByIndex(1)->index, 1);
}

TEST_F(SpriteChanges, AFrameEntryMadeAtRunTimeNamesItsTextureOnlyWhileTheSpriteLives)
{
    const int32_t index = Sprite_Add(PngFile("strip.png", 4, 2).c_str(), 2, false, false, false, 0, 0);
    ASSERT_GE(index, 0);
    const CSprite* sprite = Sprite_GetByIndex(index);
    ASSERT_EQ(sprite->entryCount, 2);
    const auto* entry = reinterpret_cast<const uint8_t*>(sprite->entries[1]);
    // Builds by hand the pointer value a script would pass, aimed at the entry of the second
    // frame.
    RValue pointer = RValue_Real(0);
    pointer.ptr = const_cast<uint8_t*>(entry);
    pointer.kind = ValueKind_Ptr;
    const TextureReference reference = TextureReference_FromArgument(&pointer, 0);
    EXPECT_EQ(reference.pageEntry, entry);
    EXPECT_EQ(reference.textureId, sprite->textureIds[1]);
    // An entry is recognised by its exact start address, so a pointer two bytes further on is
    // refused.
    EXPECT_FALSE(TexturePageEntry_IsLive(entry + 2));  // inside an entry

    ASSERT_TRUE(Sprite_Delete(index));
    // The script's pointer now outlives the sprite, so the lookup has to decide from the address
    // alone, without reading through it, and report texture -1.
    EXPECT_FALSE(TexturePageEntry_IsLive(entry));
    EXPECT_EQ(TextureReference_FromArgument(&pointer, 0).textureId, -1);
}
