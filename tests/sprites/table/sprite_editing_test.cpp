// Sprite editing on the recording device: sprites made from a bitmap, frames added and merged,
// alpha taken from another sprite's brightness, and the refusals of sprites without bitmaps.
#include "gfx/support/graphics_test_support.h"

#include "gfx/textures/bitmap.h"
#include "gfx/textures/bitmap32.h"
#include "gfx/textures/texture_table.h"
#include "gfx/textures/textured_quads.h"
#include "sprites/table/sprite_table.h"

#include "error_capture.h"

#include <memory>

namespace {

class SpriteEditing : public RecordingGraphics {
protected:
    void TearDown() override
    {
        Sprite_FreeAll();
        GR_Texture_FreeAll();
        RecordingGraphics::TearDown();
    }

    static std::unique_ptr<TBitmap> Filled(int32_t width, int32_t height, uint32_t colour)
    {
        CBitmap32 bitmap;
        bitmap.InitFilled(width, height, colour);
        return std::unique_ptr<TBitmap>(bitmap.ToTBitmap());
    }

    // A sprite of the table with `frames` frames of one colour each.
    CSprite* Made(int32_t width, int32_t height, std::initializer_list<uint32_t> colours)
    {
        const int32_t index = Sprite_CreateEmpty();
        CSprite* sprite = Sprite_GetByIndex(index);
        for (uint32_t colour : colours) sprite->AddFrameFromBitmap(Filled(width, height, colour).get(), false, false, true);
        return sprite;
    }

    static uint32_t Alpha(const CSprite& sprite, int32_t frame)
    {
        int32_t bytes = 0;
        return sprite.bitmaps[frame]->GetPixelData(&bytes)[0] >> 24;
    }
};

}  // namespace

TEST_F(SpriteEditing, AFrameAddedToAnEmptySpriteGivesItsSize)
{
    CSprite* sprite = Made(12, 7, {0xFFFFFF});
    EXPECT_EQ(sprite->width, 12);
    EXPECT_EQ(sprite->height, 7);
    sprite->AddFrameFromBitmap(Filled(30, 30, 0).get(), false, false, true);
    EXPECT_EQ(sprite->frameCount, 2);
    EXPECT_EQ(sprite->bitmaps[1]->GetWidth(), 12) << "later frames take the sprite's size";
    EXPECT_EQ(sprite->entryCount, 2);
    EXPECT_EQ(sprite->textureCount, 2);
}

TEST_F(SpriteEditing, MergedFramesTakeTheDestinationSize)
{
    CSprite* big = Made(32, 32, {0xFFFFFF});
    CSprite* small = Made(16, 16, {0xFF0000, 0x00FF00});
    big->Merge(*small);
    ASSERT_EQ(big->frameCount, 3);
    ASSERT_EQ(big->bitmapCount, 3);
    for (int32_t i = 1; i < 3; ++i) {
        EXPECT_EQ(big->bitmaps[i]->GetWidth(), 32);
        EXPECT_EQ(big->bitmaps[i]->GetHeight(), 32);
    }
    EXPECT_EQ(big->entryCount, 3);
}

TEST_F(SpriteEditing, SpritesWithoutBitmapsAreRefused)
{
    const ErrorsShown shown;
    CSprite* source = Made(16, 8, {0xFFFFFF});
    CSprite* empty = Sprite_GetByIndex(Sprite_CreateEmpty());
    EXPECT_TRUE(Mentions(ErrorsOf([&] { empty->Merge(*source); }),
        "sprite_merge() requires the destination sprite to have been duplicated"));
    EXPECT_EQ(empty->width, 16) << "an empty destination still takes the source's size";
    EXPECT_EQ(empty->frameCount, 0);

    CSprite* borrowing = Sprite_GetByIndex(Sprite_CreateEmpty());
    borrowing->frameCount = borrowing->entryCount = 1;
    borrowing->entries = new TexturePageEntry*[1]{source->entries[0]};  // entries it does not own
    EXPECT_TRUE(Mentions(ErrorsOf([&] { source->Merge(*borrowing); }),
        "sprite_merge() requires the source sprite to have been duplicated"));
    EXPECT_TRUE(Mentions(ErrorsOf([&] { borrowing->SetAlphaFromSprite(*source); }),
        "sprite_set_alpha_from_sprite() requires the destination sprite to have been duplicated"));
    EXPECT_TRUE(Mentions(ErrorsOf([&] { source->SetAlphaFromSprite(*borrowing); }),
        "sprite_set_alpha_from_sprite() requires the source sprite to have been duplicated"));
    EXPECT_EQ(source->frameCount, 1);
}

TEST_F(SpriteEditing, AlphaFromASpriteOfFewerFramesCyclesThroughThem)
{
    CSprite* sprite = Made(4, 4, {0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF});
    CSprite* mask = Made(4, 4, {0x000000, 0xFFFFFF});
    sprite->SetAlphaFromSprite(*mask);
    const uint32_t expected[] = {0, 255, 0, 255, 0};
    for (int32_t i = 0; i < 5; ++i) EXPECT_EQ(Alpha(*sprite, i), expected[i]) << i;
}

TEST_F(SpriteEditing, ASpriteMadeFromABitmapKeepsItsPlaceInTheTable)
{
    CSprite* sprite = Made(4, 4, {0xFFFFFF, 0x000000});
    const int32_t index = sprite->index;
    const char* name = sprite->name;
    sprite->InitFromBitmap(Filled(9, 5, 0x808080).get(), true, false, false, true, 2, 3, true);
    EXPECT_EQ(sprite->index, index);
    EXPECT_EQ(sprite->name, name);
    EXPECT_EQ(sprite->frameCount, 1);
    EXPECT_EQ(sprite->width, 9);
    EXPECT_EQ(sprite->originY, 3);
    EXPECT_EQ(sprite->entryCount, 1);
}

TEST_F(SpriteEditing, AFrameAddedToASpriteWithoutBitmapsLeavesNoEmptySlot)
{
    CSprite* source = Made(6, 6, {0xFFFFFF});
    CSprite* borrowing = Sprite_GetByIndex(Sprite_CreateEmpty());
    borrowing->width = borrowing->height = 6;
    borrowing->frameCount = borrowing->entryCount = 1;
    borrowing->entries = new TexturePageEntry*[1]{source->entries[0]};
    borrowing->AddFrameFromBitmap(Filled(6, 6, 0xFF0000).get(), false, false, true);
    ASSERT_EQ(borrowing->bitmapCount, 2);
    ASSERT_NE(borrowing->bitmaps[0], nullptr);
    EXPECT_EQ(borrowing->bitmaps[0]->GetWidth(), 6);
    EXPECT_EQ(borrowing->entryCount, 2);
    EXPECT_TRUE(borrowing->ownsEntries);
}
