// The texture table: slot reuse (in any order of freeing), borrowed textures and the creators.
#include "gfx/support/graphics_test_support.h"

#include "gfx/textures/bitmap32.h"
#include "gfx/textures/embedded_images.h"
#include "gfx/textures/texture_table.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <random>
#include <vector>

namespace {

// Emptying the table before the base teardown lets the tests here expect ids counted from 0, such
// as 0, 1, 2 for the first three textures.
class TextureTable : public RecordingGraphics {
protected:
    void TearDown() override
    {
        GR_Texture_FreeAll();
        RecordingGraphics::TearDown();
    }
};

// Takes ids 0, 1 and 2 for a pixel texture, a page and a second pixel texture, then frees the
// first two. Id 0 loses its entry and goes to the next texture made, while the page's entry stays
// in the table under id 1.
TEST_F(TextureTable, AFreedRuntimeIdIsReusedFirstAndAPageKeepsItsId)
{
    const uint32_t pixels[4] = {0xFF0000FF, 0xFF00FF00, 0xFFFF0000, 0xFFFFFFFF};
    int32_t a = GR_Texture_CreateFromData(2, 2, reinterpret_cast<const uint8_t*>(pixels), sizeof pixels);
    int32_t page = GR_Texture_CreateFromPage(nullptr, 0, true);
    // The page index is set by hand, as there is no page data behind the entry. The free below
    // must leave this entry in place.
    GR_Textures[page]->pageIndex = 0;
    int32_t b = GR_Texture_CreateFromData(2, 2, reinterpret_cast<const uint8_t*>(pixels), sizeof pixels);
    EXPECT_EQ(std::vector<int32_t>({a, page, b}), std::vector<int32_t>({0, 1, 2}));
    GR_Texture_Free(a);
    GR_Texture_Free(page);
    EXPECT_EQ(GR_Texture_GetEntry(a), nullptr);
    EXPECT_NE(GR_Texture_GetEntry(page), nullptr);
    EXPECT_EQ(GR_Texture_CreateFromData(2, 2, reinterpret_cast<const uint8_t*>(pixels), sizeof pixels), a);
    // Eight bytes that are no image give -1, and the check on id 3 shows that the failed call left
    // no entry behind.
    EXPECT_EQ(GR_Texture_CreateFromImage(reinterpret_cast<const uint8_t*>("JUNKJUNK"), 8), -1);
    EXPECT_EQ(GR_Texture_GetEntry(3), nullptr);
}

// Ids freed in any order come back lowest first, each once, and the table grows only when none
// is free.
TEST_F(TextureTable, IdsFreedInAnyOrderAreTakenAgainLowestFirst)
{
    constexpr int32_t kCount = 40;
    const uint32_t pixel = 0xFFFFFFFF;
    const auto make = [&] { return GR_Texture_CreateFromData(1, 1, reinterpret_cast<const uint8_t*>(&pixel), 4); };
    std::vector<int32_t> ids(kCount);
    for (int32_t& id : ids) id = make();
    std::vector<int32_t> expected(kCount);
    std::iota(expected.begin(), expected.end(), 0);
    ASSERT_EQ(ids, expected);
    // Each round frees a different random part of the 40 ids, 21 of them for seed 1 up to 24 for
    // seed 4. It then takes as many again, so the next round starts with ids 0 to 39 all in use.
    for (uint32_t seed = 1; seed <= 4; ++seed) {
        std::vector<int32_t> freed = ids;
        std::shuffle(freed.begin(), freed.end(), std::mt19937(seed));
        // Cutting the shuffled list keeps a random choice of ids in random order, so neither the
        // choice nor the order of freeing helps the table.
        freed.resize(size_t(kCount / 2 + seed));
        for (int32_t id : freed) GR_Texture_Free(id);
        for (int32_t id : freed) EXPECT_EQ(GR_Texture_GetEntry(id), nullptr) << id;
        // An id freed twice is still taken once.
        GR_Texture_Free(freed.front());
        // Sorted only now, after the frees ran in shuffled order, because the ids are expected
        // back in ascending order.
        std::sort(freed.begin(), freed.end());
        std::vector<int32_t> taken;
        for (size_t i = 0; i < freed.size(); ++i) taken.push_back(make());
        EXPECT_EQ(taken, freed) << "seed " << seed;
        // With 0 to 39 in use again, the next id must be 40. The first round adds that slot and
        // the later rounds find it free. Had the double free listed an id twice, that id would
        // have turned up among those taken.
        EXPECT_EQ(make(), kCount) << "seed " << seed << ": the slot after them, made once";
        GR_Texture_Free(kCount);
        // Freeing id 40 does not shrink the table: the count stays at 41 in all four rounds, so
        // slot 40 is added once and then reused.
        EXPECT_EQ(GR_TextureCount, kCount + 1);
    }
}

// Sets up a loan by hand: the borrower's entry points at the lender's native texture and is
// flagged as borrowed. Freeing the lender has to clear both the pointer and the flag, or the
// borrower would be left pointing at a freed texture.
TEST_F(TextureTable, ABorrowerForgetsTheLenderWhenTheLenderIsFreed)
{
    const uint32_t pixel = 0xFFFFFFFF;
    int32_t lender = GR_Texture_CreateFromData(1, 1, reinterpret_cast<const uint8_t*>(&pixel), 4);
    int32_t borrower = GR_Texture_CreateFromPage(nullptr, 0, true);
    GR_Textures[borrower]->native = GR_Textures[lender]->native;
    GR_Textures[borrower]->borrowed = true;
    EXPECT_EQ(GR_Texture_GetNative(borrower), nullptr);  // a borrowed native is not the entry's own
    GR_Texture_Free(lender);
    EXPECT_EQ(GR_Textures[borrower]->native, nullptr);
    EXPECT_FALSE(GR_Textures[borrower]->borrowed);
    GR_Texture_Free(borrower);  // frees nothing twice
}

// Covers three creators: one from alpha bytes, one without pixels and one around an existing
// native texture.
TEST_F(TextureTable, AlphaMapsBecomeWhiteTexturesAndEmptyTargetsTakeTheirFlags)
{
    const uint8_t alpha[6] = {0, 10, 20, 30, 40, 255};
    int32_t id = GR_Texture_CreateFromAlpha(3, 2, alpha);
    ASSERT_GE(id, 0);
    const uint32_t* pixels = GR_Textures[id]->native->pixels;
    // Each alpha byte becomes the top byte of a white pixel: 0 gives 0x00FFFFFF and 255 gives
    // 0xFFFFFFFF.
    EXPECT_EQ(pixels[0], 0x00FFFFFFu);
    EXPECT_EQ(pixels[5], 0xFFFFFFFFu);
    int32_t target = GR_Texture_CreateEmpty(16, 8, true, 8, 4);
    const D3DTexture* native = GR_Textures[target]->native;
    EXPECT_EQ(native->pixels, nullptr);
    EXPECT_NE(native->flags & D3DTextureFlag_DepthBuffer, 0u);
    EXPECT_NE(native->flags & D3DTextureFlag_KeepOnFlush, 0u);  // extra flags 8 x 8 = 0x40
    EXPECT_FLOAT_EQ(GR_Texture_GetUVWidth(target), 1.0f);
    // The native texture is 32 wide but is registered as 16 x 16. The texel width follows the 16
    // passed in, giving 1/16, and the UV width is still 1.
    int32_t native2 = GR_Texture_CreateFromNative(D3DTexture_Create(32, 32, 0, 0, D3DTextureFormat_RGBA8), 16, 16);
    EXPECT_FLOAT_EQ(GR_Texture_GetUVWidth(native2), 1.0f);
    EXPECT_FLOAT_EQ(GR_Textures[native2]->texelWidth, 1.0f / 16);
}

TEST_F(TextureTable, ABitmapBecomesATextureOfItsPixels)
{
    CBitmap32 bitmap;
    // The colour 0x00112233 comes out as 0xFF332211: the outer two colour bytes change places and
    // the zero alpha becomes opaque.
    bitmap.InitFilled(2, 1, 0x00112233);
    int32_t id = GR_Texture_CreateFromBitmap32(&bitmap);
    ASSERT_GE(id, 0);
    EXPECT_EQ(GR_Textures[id]->width, 2);
    EXPECT_EQ(GR_Textures[id]->native->pixels[1], 0xFF332211u);
    // A bitmap that was never initialised is refused with -1, just as a null pointer is.
    CBitmap32 invalid;
    EXPECT_EQ(GR_Texture_CreateFromBitmap32(&invalid), -1);
    EXPECT_EQ(GR_Texture_CreateFromBitmap32(nullptr), -1);
}

// An EMBI chunk naming one image whose TPAG entry names `textureId`, in an image of its own.
struct EmbiImage {
    std::vector<uint8_t> bytes = std::vector<uint8_t>(96, 0);
    // The 8 and 16 match the four 32-bit values the constructor writes: they start at byte 8 and
    // take 16 bytes.
    DataChunk chunk = {ChunkTag("EMBI"), 0, 8, 16};

    // The name has the 24 bytes from 40 to 63, terminator included, before the entry begins at 64.
    // The longest name used here, "game_fallbacktexture_1", needs 23. The texture id is written 20
    // bytes into the entry.
    EmbiImage(const char* name, int16_t textureId)
    {
        const uint32_t values[4] = {1, 1, 40, 64};  // version, count, name at 40, entry at 64
        std::memcpy(bytes.data() + 8, values, sizeof values);
        std::strcpy(reinterpret_cast<char*>(bytes.data() + 40), name);
        std::memcpy(bytes.data() + 64 + 20, &textureId, 2);
    }
};

// The page has an index but no texture of its own, so getting it falls back to the embedded image,
// whose entry names the lender. Once the lender is freed there is nothing left to borrow and the
// same call returns null.
TEST_F(TextureTable, AMissingPageBorrowsTheFallbackImageUntilTheLenderIsFreed)
{
    const uint32_t pixel = 0xFF00FF00;
    int32_t lender = GR_Texture_CreateFromData(1, 1, reinterpret_cast<const uint8_t*>(&pixel), 4);
    int32_t page = GR_Texture_CreateFromPage(nullptr, 0, true);
    GR_Textures[page]->pageIndex = 0;
    EmbiImage image("game_fallbacktexture_1", int16_t(lender));
    DataImageReader reader(image.bytes.data(), uint32_t(image.bytes.size()), image.chunk);
    EmbeddedImage_LoadChunk(reader);
    // Runs after the chunk is loaded, since the fallback is picked from the images loaded so far.
    EmbeddedImage_FindFallback();
    // With true, a part of the name is enough to find "game_fallbacktexture_1"; with false the
    // same text finds nothing.
    EXPECT_NE(EmbeddedImage_Find("fallbacktexture", true), nullptr);
    EXPECT_EQ(EmbeddedImage_Find("fallbacktexture", false), nullptr);

    TextureEntry* entry = GR_Texture_Get(page, false, false, false, true);
    ASSERT_NE(entry, nullptr);
    EXPECT_TRUE(entry->borrowed);
    EXPECT_EQ(entry->native, GR_Textures[lender]->native);
    EXPECT_FLOAT_EQ(entry->texelWidth, 1.0f);  // its own coordinates
    EXPECT_EQ(GR_Texture_GetNative(page), nullptr);
    GR_Texture_Free(lender);
    EXPECT_EQ(GR_Textures[page]->native, nullptr);
    EXPECT_EQ(GR_Texture_Get(page, false, false, false, true), nullptr);
    EmbeddedImage_Clear();
}

// The two refusals differ: another version is passed over quietly and leaves no image to find,
// while an entry offset outside the image throws.
TEST_F(TextureTable, AnEmbiChunkOfAnotherVersionOrWithAnEntryOutsideTheImageIsRefused)
{
    EmbiImage other("pt_shape_disk", 0);
    // Byte 8 is the low byte of the version, which turns from 1 into 2.
    other.bytes[8] = 2;
    DataImageReader reader(other.bytes.data(), uint32_t(other.bytes.size()), other.chunk);
    EmbeddedImage_LoadChunk(reader);
    EXPECT_EQ(EmbeddedImage_Find("pt_shape_disk", false), nullptr);
    EmbiImage outside("pt_shape_disk", 0);
    const uint32_t farAway = 1000;
    // Replaces the fourth value, the entry's offset, changing 64 to 1000 in an image of only 96
    // bytes.
    std::memcpy(outside.bytes.data() + 8 + 12, &farAway, 4);
    DataImageReader bad(outside.bytes.data(), uint32_t(outside.bytes.size()), outside.chunk);
    EXPECT_THROW(EmbeddedImage_LoadChunk(bad), DataFileError);
    EmbeddedImage_Clear();
}

}  // namespace
