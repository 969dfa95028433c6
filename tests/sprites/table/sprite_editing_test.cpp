// Sprite editing on the recording device: sprites made from a bitmap, frames added and merged
// (a sprite into itself too), alpha taken from another sprite's brightness, and the refusals of
// sprites without bitmaps and of frames past the sprite bound.
#include "gfx/support/graphics_test_support.h"

#include "gfx/textures/bitmap.h"
#include "gfx/textures/bitmap32.h"
#include "gfx/textures/texture_table.h"
#include "gfx/textures/textured_quads.h"
#include "sprites/table/sprite_table.h"

#include "error_capture.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

// Fixture for tests that edit sprites in the global sprite table. Tests build sprites with Made,
// edit them through the sprite's own methods, and read the result back from the bitmaps or the
// four per-frame counters. The tables outlive a test, so TearDown has to empty them or the next
// test would start with leftovers.
class SpriteEditing : public RecordingGraphics {
protected:
    void TearDown() override
    {
        // Sprites go first because they point at texture page entries, then the textures, and the
        // base fixture's teardown comes last.
        Sprite_FreeAll();
        GR_Texture_FreeAll();
        RecordingGraphics::TearDown();
    }

    static std::unique_ptr<TBitmap> Filled(int32_t width, int32_t height, uint32_t colour)
    {
        CBitmap32 bitmap;
        bitmap.InitFilled(width, height, colour);
        // ToTBitmap hands back a raw pointer that the unique_ptr takes over. Callers pass
        // Filled(...).get() straight into a call, so the bitmap lives until the end of that full
        // expression and no longer.
        return std::unique_ptr<TBitmap>(bitmap.ToTBitmap());
    }

    // A sprite of the table with `frames` frames of one colour each.
    CSprite* Made(int32_t width, int32_t height, std::initializer_list<uint32_t> colours)
    {
        const int32_t index = Sprite_CreateEmpty();
        // The table owns the sprite. Tests keep this pointer while they create further sprites, so
        // they rely on the table not moving its sprites as it grows.
        CSprite* sprite = Sprite_GetByIndex(index);
        // The first bitmap gives the still empty sprite its size; the later ones are made at the
        // same size, so nothing is rescaled here.
        for (uint32_t colour : colours) sprite->AddFrameFromBitmap(Filled(width, height, colour).get(), false, false, true);
        return sprite;
    }

    // Every pixel of every frame, frame by frame.
    static std::vector<std::vector<uint32_t>> FramePixels(const CSprite& sprite)
    {
        std::vector<std::vector<uint32_t>> frames;
        for (int32_t i = 0; i < sprite.bitmapCount; ++i) {
            int32_t bytes = 0;
            const uint32_t* pixels = sprite.bitmaps[i]->GetPixelData(&bytes);
            // The size comes back in bytes and a pixel takes four, so a 3 x 2 frame gives 24 bytes
            // and 6 pixels. The pixels are copied, which lets a result taken before an edit be
            // compared with one taken after it.
            frames.emplace_back(pixels, pixels + bytes / 4);
        }
        return frames;
    }

    // The frames' textures, entries and bitmaps are one per frame.
    static void ExpectWhole(const CSprite& sprite, int32_t frames)
    {
        // An edit must grow these four counters together; a mismatch means that some frame lacks
        // its bitmap, texture or entry.
        EXPECT_EQ(sprite.frameCount, frames);
        EXPECT_EQ(sprite.bitmapCount, frames);
        EXPECT_EQ(sprite.textureCount, frames);
        EXPECT_EQ(sprite.entryCount, frames);
    }

    static uint32_t Alpha(const CSprite& sprite, int32_t frame)
    {
        int32_t bytes = 0;
        // Alpha is the top byte of the pixel. The first pixel can stand for the whole frame
        // because the frames tested this way hold a single colour.
        return sprite.bitmaps[frame]->GetPixelData(&bytes)[0] >> 24;
    }
};

}  // namespace

TEST_F(SpriteEditing, AFrameAddedToAnEmptySpriteGivesItsSize)
{
    CSprite* sprite = Made(12, 7, {0xFFFFFF});
    EXPECT_EQ(sprite->width, 12);
    EXPECT_EQ(sprite->height, 7);
    // The bitmap differs from the sprite in both directions, so a width of 12 afterwards shows
    // that it was fitted to the sprite.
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
    // Starts at 1 because frame 0 was 32 x 32 before the merge; frames 1 and 2 came from the 16 x
    // 16 sprite and had to be resized.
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
    // The refusal is not without effect: the size is taken over although no frame is.
    EXPECT_TRUE(Mentions(ErrorsOf([&] { empty->Merge(*source); }),
        "sprite_merge() requires the destination sprite to have been duplicated"));
    EXPECT_EQ(empty->width, 16) << "an empty destination still takes the source's size";
    EXPECT_EQ(empty->frameCount, 0);

    CSprite* borrowing = Sprite_GetByIndex(Sprite_CreateEmpty());
    // Counts one frame and one entry but leaves bitmapCount alone, which gives a sprite that has
    // frames to draw and no pixels to edit.
    borrowing->frameCount = borrowing->entryCount = 1;
    borrowing->entries = new TexturePageEntry*[1]{source->entries[0]};  // entries it does not own
    // The sprite without bitmaps is tried as source and as destination, since the two roles are
    // checked separately and have their own messages.
    EXPECT_TRUE(Mentions(ErrorsOf([&] { source->Merge(*borrowing); }),
        "sprite_merge() requires the source sprite to have been duplicated"));
    EXPECT_TRUE(Mentions(ErrorsOf([&] { borrowing->SetAlphaFromSprite(*source); }),
        "sprite_set_alpha_from_sprite() requires the destination sprite to have been duplicated"));
    EXPECT_TRUE(Mentions(ErrorsOf([&] { source->SetAlphaFromSprite(*borrowing); }),
        "sprite_set_alpha_from_sprite() requires the source sprite to have been duplicated"));
    // After taking part in three refused edits, the good sprite still has its single frame.
    EXPECT_EQ(source->frameCount, 1);
}

TEST_F(SpriteEditing, AlphaFromASpriteOfFewerFramesCyclesThroughThem)
{
    CSprite* sprite = Made(4, 4, {0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF});
    CSprite* mask = Made(4, 4, {0x000000, 0xFFFFFF});
    // Frame i takes the brightness of mask frame i % 2: black gives alpha 0 and white gives 255,
    // so frame 4 is back at mask frame 0 and gets 0.
    sprite->SetAlphaFromSprite(*mask);
    const uint32_t expected[] = {0, 255, 0, 255, 0};
    for (int32_t i = 0; i < 5; ++i) EXPECT_EQ(Alpha(*sprite, i), expected[i]) << i;
}

TEST_F(SpriteEditing, ASpriteMadeFromABitmapKeepsItsPlaceInTheTable)
{
    CSprite* sprite = Made(4, 4, {0xFFFFFF, 0x000000});
    const int32_t index = sprite->index;
    // Kept as a pointer and compared as one below, so the sprite must hold on to the same string
    // and not merely to equal text.
    const char* name = sprite->name;
    // Replaces both 4 x 4 frames with one of 9 x 5. The size must come from the new bitmap,
    // although the sprite already had one.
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
    // The size matches both the borrowed entry's frame and the bitmap added below, so scaling
    // plays no part in the result.
    borrowing->width = borrowing->height = 6;
    borrowing->frameCount = borrowing->entryCount = 1;
    borrowing->entries = new TexturePageEntry*[1]{source->entries[0]};
    borrowing->AddFrameFromBitmap(Filled(6, 6, 0xFF0000).get(), false, false, true);
    // Frame 0 had no bitmap, so adding a frame has to supply one for it as well; otherwise the new
    // bitmap would sit at index 1 behind a null slot.
    ASSERT_EQ(borrowing->bitmapCount, 2);
    ASSERT_NE(borrowing->bitmaps[0], nullptr);
    EXPECT_EQ(borrowing->bitmaps[0]->GetWidth(), 6);
    EXPECT_EQ(borrowing->entryCount, 2);
    // The first entry began as the source's. Once this sprite owns its entries it must have one of
    // its own there, or two sprites would lay claim to the same entry.
    EXPECT_TRUE(borrowing->ownsEntries);
}

TEST_F(SpriteEditing, ASpriteMergedIntoItselfGainsTheFramesItHadOnce)
{
    struct Case {
        const char* name;
        int32_t width, height;
        // The arrays behind these lists live as long as the cases table because they are written
        // in its braces. A Case that outlived the table would be left with a dangling list.
        std::initializer_list<uint32_t> colours;
        int32_t merges;
    };
    const Case cases[] = {
        {"one frame", 3, 2, {0xFF2040}, 1},
        {"three frames", 4, 4, {0xFF0000, 0x00FF00, 0x0000FF}, 1},
        {"three frames, three times", 5, 1, {0xFF0000, 0x00FF00, 0x0000FF}, 3},
    };
    for (const Case& c : cases) {
        CSprite* sprite = Made(c.width, c.height, c.colours);
        // Taken before the first merge, because the sprite is source and destination at once and
        // its own frames change under the loop.
        const std::vector<std::vector<uint32_t>> before = FramePixels(*sprite);
        for (int32_t merge = 0; merge < c.merges; ++merge) sprite->Merge(*sprite);
        const int32_t count = int32_t(c.colours.size());
        // A merge into itself doubles the frames, so three frames merged three times go 3, 6, 12,
        // 24, which is 3 << 3. A merge that kept reading its growing frame count would overshoot
        // this or not end.
        ExpectWhole(*sprite, count << c.merges);
        const std::vector<std::vector<uint32_t>> after = FramePixels(*sprite);
        for (size_t i = 0; i < after.size(); ++i) EXPECT_EQ(after[i], before[i % before.size()]) << c.name << ", frame " << i;
    }
}

// A duplicate whose read-back of its pages failed part way has bitmaps for its first frames only;
// the others become blank frames, in place and in the copy.
TEST_F(SpriteEditing, ASpriteWhoseBitmapsStopShortOfItsFramesMergesIntoItself)
{
    CSprite* sprite = Made(3, 3, {0xFF0000, 0x00FF00});
    const std::vector<std::vector<uint32_t>> before = FramePixels(*sprite);
    // Raises the frame count alone, leaving two bitmaps for three frames.
    sprite->frameCount = 3;
    sprite->Merge(*sprite);
    ExpectWhole(*sprite, 6);
    const std::vector<std::vector<uint32_t>> after = FramePixels(*sprite);
    // Nine pixels for a 3 x 3 frame.
    const std::vector<uint32_t> blank(9, 0xFF000000);  // opaque black
    const std::vector<std::vector<uint32_t>> expected = {before[0], before[1], blank, before[0], before[1], blank};
    EXPECT_EQ(after, expected);
}

TEST(SpriteBound, HoldsItsFramesAndTheirPixels)
{
    struct Case {
        int64_t frames, width, height;
        bool fits;
    };
    // Two limits apply together: 16384 frames and 268435456 pixels over all frames. 16384 frames
    // of 128 x 128 and 16 of 4096 x 4096 both land exactly on the pixel limit and fit, while one
    // more row or frame does not. A zero side fits, negative values do not, and the INT64_MAX rows
    // would overflow a plain product.
    const Case cases[] = {
        {0, 1, 1, true},
        {SpriteMaxFrames, 1, 1, true},
        {SpriteMaxFrames + 1, 1, 1, false},
        {SpriteMaxFrames, 128, 128, true},
        {SpriteMaxFrames, 128, 129, false},
        {16, 4096, 4096, true},
        {17, 4096, 4096, false},
        {1, 16384, 16384, true},
        {2, 16384, 16384, false},
        {1, 16385, 16384, false},
        {1, INT32_MAX, INT32_MAX, false},
        {1, INT64_MAX, INT64_MAX, false},
        {1, 1, INT64_MAX, false},
        {SpriteSkeletonFrameCount, 1, 1, false},
        {int64_t(INT32_MAX) * 2, 1, 1, false},
        {SpriteMaxFrames, 0, 5, true},
        {-1, 1, 1, false},
        {1, -1, 4, false},
        {1, 4, INT32_MIN, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Sprite_FramesFit(c.frames, c.width, c.height), c.fits) << c.frames << " of " << c.width << " x " << c.height;
}

TEST_F(SpriteEditing, FramesStopAtTheSpriteBound)
{
    const ErrorsShown shown;
    // One frame doubled fourteen times gives 16384. Frames of one pixel keep the total far below
    // the pixel limit, so the frame limit is what refuses.
    CSprite* sprite = Made(1, 1, {0xFFFFFF});
    CSprite* other = Made(1, 1, {0x000000});
    // Doubling reaches the bound exactly.
    while (sprite->frameCount < SpriteMaxFrames) {
        const int32_t frames = sprite->frameCount;
        EXPECT_EQ(ErrorsOf([&] { sprite->Merge(*sprite); }), "") << frames;
        // Has to be an ASSERT: a merge that added nothing would otherwise keep the loop running
        // for ever.
        ASSERT_EQ(sprite->frameCount, frames * 2);
    }
    const std::string past = "; a sprite holds at most 16384 frames and 268435456 pixels";
    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas capture nothing: the sprites
        // arrive as arguments and Filled is static.
        void (*edit)(CSprite& sprite, CSprite& other);
        std::string message;
    };
    const Case cases[] = {
        {"merged into itself", [](CSprite& s, CSprite&) { s.Merge(s); },
         "sprite_merge() would give the sprite 32768 frames of 1 x 1 pixels" + past},
        {"merged with one frame", [](CSprite& s, CSprite& o) { s.Merge(o); },
         "sprite_merge() would give the sprite 16385 frames of 1 x 1 pixels" + past},
        {"given a frame", [](CSprite& s, CSprite&) { s.AddFrameFromBitmap(Filled(1, 1, 0).get(), false, false, true); },
         "sprite_add_from_surface() would give the sprite 16385 frames of 1 x 1 pixels" + past},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(ShowsError(ErrorsOf([&] { c.edit(*sprite, *other); }), c.message)) << c.name;
        // A refused edit leaves the counters at the bound, which is why the cases can share one
        // full sprite.
        ExpectWhole(*sprite, SpriteMaxFrames);
    }
    // Merged into a sprite of one frame, the full one passes the bound there too, and that sprite
    // stays as it was.
    ExpectWhole(*other, 1);
    EXPECT_TRUE(ShowsError(ErrorsOf([&] { other->Merge(*sprite); }),
        "sprite_merge() would give the sprite 16385 frames of 1 x 1 pixels" + past));
    ExpectWhole(*other, 1);
}
