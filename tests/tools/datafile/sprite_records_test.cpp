/*
 * Checks sprites at three stages: how masks are packed from pixels, where the writer puts the
 * fields of short, extended and vector records, and what the writer or the validator refuses. The
 * tests wrap one sprite in a small game with two texture-page entries, write it, and then read
 * fields back, patch the image or compare the error text. Descriptions that are wrong from the
 * start are expected to throw while writing, whereas damage made after writing is expected as a
 * fault from the validator.
 */
#include "tools/datafile/file_view.h"

#include "datafile/png.h"
#include "datafile/sprite_masks.h"
#include "datafile/validator.h"
#include "datafile/writer.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace datafile;

namespace {

// The sprite goes into slot 1 behind an empty one, so that the tests also notice a list that drops
// empty slots.
Game GameWithSprite(const Sprite& sprite)
{
    Game game = MinimalGame();
    // The entries are the left and right halves of the 8 x 4 page. A sprite may therefore use
    // frames 0 and 1, and 2 is the first index out of range.
    game.texturePageEntries = {{.sourceWidth = 4, .sourceHeight = 4}, {.sourceX = 4, .sourceWidth = 4, .sourceHeight = 4}};
    game.texturePages = {TexturePageFromPixels(8, 4, std::vector<uint8_t>(8 * 4 * 4, 0xFF))};
    game.sprites = {std::nullopt, sprite};
    return game;
}

}  // namespace

TEST(SpriteMasks, BitsFollowAlphaWithTheLeftmostPixelHighAndPaddingClear)
{
    // Nine pixels need two bytes a row, so two rows give four. Row 0, column 0 sets the top bit of
    // byte 0, and row 1, column 8 the top bit of byte 3. An alpha of 1 is enough to count, while
    // the pixel with colour but no alpha stays clear.
    std::vector<uint8_t> rgba(9 * 2 * 4, 0);
    rgba[(0 * 9 + 0) * 4 + 3] = 1;    // row 0, col 0
    rgba[(1 * 9 + 8) * 4 + 3] = 255;  // row 1, col 8
    rgba[(1 * 9 + 3) * 4 + 0] = 255;  // colour without alpha
    EXPECT_EQ(SpriteMaskFromPixels(9, 2, rgba), (std::vector<uint8_t>{0x80, 0x00, 0x00, 0x80}));
    // Three rows need 9 * 3 * 4 = 108 bytes, but the buffer holds 72.
    EXPECT_THROW(SpriteMaskFromPixels(9, 3, rgba), std::invalid_argument);
}

TEST(SprtLayout, ShortAndExtendedRecordsPlaceTheirPayloads)
{
    Sprite shortForm{.name = "spr_short", .width = 4, .height = 4, .originX = 2, .frames = {0, 1}, .masks = {std::vector<uint8_t>(4, 0xF0)}};
    FileView file{WriteDataFile(GameWithSprite(shortForm))};
    uint32_t list = file.Chunk("SPRT");
    EXPECT_EQ(file.U32(list), 2u);
    EXPECT_EQ(file.Item(list, 0), 0u);
    uint32_t record = file.Item(list, 1);
    EXPECT_EQ(file.TextAt(record), "spr_short");
    EXPECT_EQ(file.I32(record + 48), 2);
    // In a short record this word is the frame count. An extended record has -1 here, which no
    // count can be, and moves the count to +84.
    EXPECT_EQ(file.I32(record + 56), 2);
    uint32_t tpag = file.Chunk("TPAG");
    // Frames are given as indices but stored as the file offsets of their TPAG entries.
    EXPECT_EQ(file.U32(record + 60), file.Item(tpag, 0));
    EXPECT_EQ(file.U32(record + 64), file.Item(tpag, 1));
    EXPECT_EQ(file.U32(record + 68), 1u);
    // The mask follows its count directly: four rows of one byte each, read here as a single word.
    EXPECT_EQ(file.U32(record + 72), 0xF0F0F0F0u);

    Sprite extended{.name = "spr_nine", .headerVersion = 3, .playbackSpeed = 12.5f, .playbackSpeedType = 1,
        .sequence = Sequence{.xorigin = 7, .yorigin = 9}, .nineSlice = NineSlice{.left = 1, .enabled = true}, .frames = {1}};
    file = FileView{WriteDataFile(GameWithSprite(extended))};
    // The offset has to be looked up again, as the one above belongs to the earlier image.
    record = file.Item(file.Chunk("SPRT"), 1);
    EXPECT_EQ(file.I32(record + 56), -1);
    EXPECT_EQ(file.I32(record + 60), 3);
    EXPECT_EQ(file.F32(record + 68), 12.5f);
    EXPECT_EQ(file.I32(record + 72), 1);
    EXPECT_EQ(file.U32(record + 84), 1u);  // the frame count word
    uint32_t sequence = file.U32(record + 76);
    // The stored offset leads to one word ahead of the sequence record. Behind it the fields lie
    // as in SEQN, with the origin at +20 and +24.
    EXPECT_EQ(file.I32(sequence + 4 + 20), 7);
    EXPECT_EQ(file.I32(sequence + 4 + 24), 9);
    uint32_t nine = file.U32(record + 80);
    EXPECT_EQ(file.I32(nine), 1);
    EXPECT_EQ(file.U32(nine + 16), 1u);
}

TEST(SprtLayout, DescriptionsTheLoaderCouldNotReadAreRefused)
{
    // Each case is wrong in one respect. For the mask, 9 pixels round up to 2 bytes a row, so two
    // rows need 4 bytes and 2 are given.
    struct Case {
        const char* name;
        Sprite sprite;
        const char* message;
    } cases[] = {
        {"EntryOutOfRange", {.name = "a", .frames = {2}}, "names texture-page entry 2 of 2"},
        {"MaskOfTheWrongSize", {.name = "b", .width = 9, .height = 2, .masks = {std::vector<uint8_t>(2)}}, "a mask of 2 bytes, not 4"},
        {"NineSliceUnderHeaderVersion2", {.name = "c", .headerVersion = 2, .nineSlice = NineSlice{}}, "a nine-slice needs header version 3"},
        {"NegativeSize", {.name = "d", .width = -1}, "a size of -1 x 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            WriteDataFile(GameWithSprite(c.sprite));
            // Records the failure without leaving the loop, so the remaining cases still run.
            ADD_FAILURE() << "written";
        } catch (const std::invalid_argument& error) {
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
        }
    }
}

TEST(SprtValidation, EntriesOutsideTpagAndMasksPastTheChunkAreFaults)
{
    Sprite sprite{.name = "spr", .width = 4, .height = 4, .frames = {0}, .masks = {std::vector<uint8_t>(4)}};
    const std::vector<uint8_t> sound = WriteDataFile(GameWithSprite(sprite));
    const uint32_t record = FileView{sound}.Item(FileView{sound}.Chunk("SPRT"), 1);

    FileView betweenEntries{sound};
    // Two bytes on, the offset is still inside the TPAG chunk but no longer at the start of an
    // entry. A plain range check would let it pass.
    betweenEntries.Put(record + 60, betweenEntries.U32(record + 60) + 2);
    std::optional<DataFileFault> fault = ValidateDataFile(betweenEntries.image);
    ASSERT_TRUE(fault);
    EXPECT_EQ(fault->field, "frame 0");
    EXPECT_NE(fault->problem.find("is not an entry of TPAG"), std::string::npos) << fault->Message();

    FileView manyMasks{sound};
    // With a single frame at +60, the mask count is at +64. At 4 bytes a mask the count gives 2^32
    // bytes, which is 0 in 32-bit arithmetic, so the size must be worked out in a wider type or by
    // division.
    manyMasks.Put(record + 64, 0x40000000);
    fault = ValidateDataFile(manyMasks.image);
    ASSERT_TRUE(fault);
    EXPECT_EQ(fault->field, "masks");
}

TEST(SprtValidation, VectorPayloadsAreWalkedWithTheRunnersBounds)
{
    // Builds a sound vector sprite and lets the caller spoil one detail. It has one shape, a
    // triangle over vertices 0 to 2, placed once as item 0, so triangle index 3 and item index 1
    // are the first values out of range.
    const auto vector = [](auto change) {
        VectorSprite v;
        VectorItemShape shape{.characterId = 1};
        shape.groups = {{{{.type = 1, .colour = 0xFFFFFFFF}}, {}, {{.fillVertices = {{0, 0}, {20, 0}, {0, 20}}, .fillTriangles = {{0, 1, 2}}}}}};
        v.items = {shape};
        v.frames = {{{}, {{.characterId = 1, .item = 0}}}};
        change(v);
        return Sprite{.name = "spr_vector", .headerVersion = 1, .kind = 1, .frames = {0}, .vector = v};
    };
    struct Case {
        const char* name;
        Sprite sprite;
        const char* message;  // "" when it is written
    } cases[] = {
        {"Sound", vector([](VectorSprite&) {}), ""},
        {"TriangleIndex", vector([](VectorSprite& v) { v.items[0].groups[0].subshapes[0].fillTriangles[0][2] = 3; }), "fill triangles"},
        {"ItemIndex", vector([](VectorSprite& v) { v.frames[0].placements[0].item = 1; }), "item index"},
        {"BitmapEntry", vector([](VectorSprite& v) { v.items.push_back({.type = 2, .entry = 1}); }), "bitmap entry"},
        {"MaskSide", vector([](VectorSprite& v) { v.maskWidth = 20000, v.maskHeight = 1, v.masks = {std::vector<uint8_t>(20000)}; }),
            "mask size"},
        {"PayloadOfVersion8BehindAnOlderWrapper",
            Sprite{.name = "spr_vector", .headerVersion = 1, .kind = 1, .vectorVersion = 6, .vectorData = {0, 0, 0, 0x80, 8, 0, 0, 0}},
            "behind a wrapper of version 6"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            WriteDataFile(GameWithSprite(c.sprite));
            // Reached only when the writer accepted the sprite, which is right for the sound case
            // alone.
            EXPECT_STREQ(c.message, "");
        } catch (const std::invalid_argument& error) {
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
            // The search above would be satisfied by the sound case too, so this is the check that
            // fails if that sprite is refused.
            EXPECT_STRNE(c.message, "");
        }
    }
}
