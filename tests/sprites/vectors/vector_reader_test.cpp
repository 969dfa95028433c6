// The vector payload reader: what each format version adds, the placement's byte order, masks
// from runs, the sprite's size, box, origin and radius for data-file and ".kws" sprites, damaged
// payloads refused with their field, and bitmap items decoded or left without a texture.
#include "sprites/table/sprite_test_support.h"
#include "sprites/vectors/vector_test_support.h"

#include "gfx/textures/texture_table.h"
#include "gfx/textures/textured_quads.h"

#include <cmath>
#include <cstring>
#include <limits>

using namespace vector_test;
using datafile::Sprite;
using datafile::VectorSprite;

namespace {

// Most tests build a description, encode it to a payload and load that into sprite_ through
// LoadFault or LoadFile, then inspect what the reader stored. Data-file tests go through Load and
// look the sprite up by index instead.
class VectorReader : public SpriteTest {
protected:
    // The sprite is freed first, then the base fixture tears down, and the texture table goes
    // last, so the textures are still there while the sprites that name them by id are released.
    void TearDown() override
    {
        sprite_.Free();
        SpriteTest::TearDown();
        GR_Texture_FreeAll();
    }

    // `count` owned entries of 4 x 4 at (8, 4) on no texture, as a version-8 sprite has.
    void GiveEntries(int32_t count)
    {
        // The array and its entries are plain allocations handed over to the sprite through
        // ownsEntries. A count of 0 still gives a non-null, zero-length array. The closing -1 in
        // each entry is the missing texture.
        sprite_.entries = new TexturePageEntry*[size_t(count)];
        for (int32_t i = 0; i < count; ++i) sprite_.entries[i] = new TexturePageEntry{8, 4, 4, 4, 0, 0, 4, 4, 4, 4, -1};
        sprite_.entryCount = sprite_.ownedEntryCount = count;
        sprite_.ownsEntries = true;
    }

    // Tests that load several payloads in a loop call Free on it between rounds, so nothing from
    // one payload can satisfy the checks on the next.
    CSprite sprite_;
};

// A shape with a filled, fringed subshape with a fringed line, a linear gradient and a bitmap
// fill of a 2 x 2 bitmap item (direct pixels below version 8, entry 0 from 8).
VectorSprite EveryFeature(uint32_t version)
{
    // The image is 2 x 2 pixels of 4 bytes, hence 16. Character id 7 is what the bitmap fill below
    // refers to, and the reader has to turn that id into an item index.
    datafile::VectorItemShape bitmap{.type = 2, .characterId = 7, .bitmapKind = 6, .width = 2, .height = 2, .entry = 0,
        .image = std::vector<uint8_t>(16, 0x80)};
    // Fill fringes are requested from version 5 on, line fringes from version 6, which matches the
    // sizes the version test expects back.
    datafile::VectorSubshapeShape s = Square(0, 0, 4, 4, version >= 5);
    s.lineStyle = 0;
    s.lineVertices = s.fillVertices;
    s.lineTriangles = s.fillTriangles;
    // The single edge names vertices 0 and 1, so two offsets are supplied, one for each end.
    if (version >= 6) s.lineFringeEdges = {{0, 1}}, s.lineFringeOffsets = {{0, 1}, {0, 1}};
    datafile::VectorItemShape shape = ShapeItem(1,
        {Solid(0xFF0000FF), {.type = 2, .gradientKind = 0, .entry = 0, .ramp = {{0, 0xFF000000}, {255, 0xFFFFFFFF}}},
            {.type = 3, .bitmapKind = 1, .bitmapId = 7}},
        {s});
    // lineStyle 0 of the subshape selects this colour. ShapeItem leaves the list empty, so it is
    // filled in here.
    shape.groups[0].lineColours = {0xFF00FF00};
    VectorSprite sprite = SpriteOf({bitmap, shape}, 4, 4, version);
    // SpriteOf places both items. Dropping the first placement leaves the shape alone in the
    // frame, with item index 1, so the bitmap is reached through the fill and not placed itself.
    sprite.frames[0].placements.erase(sprite.frames[0].placements.begin());
    // Version 4 is the one version encoded with this flag off.
    sprite.versionWord = version != 4;
    return sprite;
}

}  // namespace

TEST_F(VectorReader, EachFormatVersionReadsTheFieldsItAdds)
{
    // One description is encoded at four versions. Fields that a version does not carry must come
    // back with their defaults: an entry index of -1 or empty fringe lists.
    for (uint32_t version : {4u, 5u, 6u, 8u}) {
        SCOPED_TRACE(version);
        sprite_.Free();
        // The entries must be in place before the load, because entry indices are checked against
        // the sprite's count. Version 8 refers to entry 0 and so needs one entry; the older
        // versions load with none.
        GiveEntries(version >= 8 ? 1 : 0);
        ASSERT_EQ(LoadFault(sprite_, datafile::EncodeVectorPayload(EveryFeature(version))), "");
        const std::vector<VectorItem>& items = *sprite_.vectorItems;
        ASSERT_EQ(items.size(), 2u);
        const VectorItem& bitmap = items[0];
        EXPECT_EQ(bitmap.type, VectorItem_Bitmap);
        // The description says entry 0 at every version, so -1 below 8 shows that the value was
        // not taken from the payload.
        EXPECT_EQ(bitmap.entryIndex, version >= 8 ? 0 : -1);
        EXPECT_EQ(bitmap.textureId >= 0, version < 8);  // decoded from its own pixels below 8
        const VectorStyleGroup& group = items[1].groups.at(0);
        ASSERT_EQ(group.fills.size(), 3u);
        EXPECT_EQ(group.fills[1].entryIndex, version >= 8 ? 0 : -1);
        // The gradient's ramp texture exists at every version, with or without a texture page
        // entry beside it.
        EXPECT_GE(group.fills[1].rampTexture, 0);
        // The fill stored bitmapId 7; the loaded fill holds 0, the position in the item list of
        // the bitmap with that character id.
        EXPECT_EQ(group.fills[2].bitmapItem, 0);
        const VectorSubshape& s = group.subshapes.at(0);
        EXPECT_EQ(s.fillTriangles.size(), 2u);
        EXPECT_EQ(s.lineTriangles.size(), 2u);
        EXPECT_EQ(s.fillFringeEdges.size(), version >= 5 ? 4u : 0u);
        EXPECT_EQ(s.fillFringeOffsets.size(), version >= 5 ? 4u : 0u);
        EXPECT_EQ(s.lineFringeEdges.size(), version >= 6 ? 1u : 0u);
        EXPECT_EQ(group.lineColours.at(0), 0xFF00FF00u);
        ASSERT_EQ(sprite_.vectorTimeline->frames.size(), 1u);
        EXPECT_EQ(sprite_.vectorTimeline->frames[0].placements.at(0).item, 1);
    }
}

TEST_F(VectorReader, PlacementsStoreTheirColourBytesFromTheThirdDownAndTheMatrixRowMajor)
{
    VectorSprite description = SolidSquare(0xFFFFFFFF, 4, 4);
    datafile::VectorPlace& place = description.frames[0].placements[0];
    // All four values differ, so a swapped or repeated byte cannot pass unnoticed.
    place.multipliers = {11, 22, 33, 44};
    place.offsets = {-5, 6, 7, 8};
    place.matrix = {2, 3, 40, 5, 6, 60};
    const std::vector<uint8_t> payload = datafile::EncodeVectorPayload(description);
    // The stored order is colour byte 2, 1, 0, then alpha.
    const uint32_t stored[4] = {33, 22, 11, 44};
    bool found = false;
    // The payload is scanned one 32-bit word at a time for the four multipliers in stored order.
    // Comparing raw memory with a uint32_t array relies on a little-endian host. The bound at + 16
    // keeps the comparison inside the payload.
    for (size_t at = 0; at + 16 <= payload.size() && !found; at += 4) found = std::memcmp(&payload[at], stored, 16) == 0;
    EXPECT_TRUE(found);

    ASSERT_EQ(LoadFault(sprite_, payload), "");
    const VectorPlacement& p = sprite_.vectorTimeline->frames[0].placements[0];
    EXPECT_EQ(std::vector<int32_t>(p.multipliers, p.multipliers + 4), (std::vector<int32_t>{11, 22, 33, 44}));
    EXPECT_EQ(std::vector<int32_t>(p.offsets, p.offsets + 4), (std::vector<int32_t>{-5, 6, 7, 8}));
    // The fringe has its own copy of the offsets in which the negative one is raised to 0: -5
    // becomes 0, while 6, 7 and 8 stay as they are.
    EXPECT_EQ(std::vector<int32_t>(p.fringeOffsets, p.fringeOffsets + 4), (std::vector<int32_t>{0, 6, 7, 8}));
    const float* m = p.matrix.m;
    // The stored row 2, 3, 40 lands in m[0], m[4] and m[12], and 5, 6, 60 in m[1], m[5] and m[13].
    // Each row's third value is therefore the translation, and m[15] is 1.
    EXPECT_EQ((std::vector<float>{m[0], m[4], m[12], m[1], m[5], m[13], m[15]}), (std::vector<float>{2, 3, 40, 5, 6, 60, 1}));
}

TEST_F(VectorReader, GradientRatiosAreClampedIntoTheRampAtLoad)
{
    VectorSprite description = SolidSquare(0xFFFFFFFF, 4, 4);
    // The two extremes check that clamping copes with the whole int32 range, and -5 and 300 that
    // it also acts just outside 0 to 255.
    description.items[0].groups[0].fills[0] = {.type = 2, .ramp = {{INT32_MIN, 1}, {-5, 2}, {300, 3}, {INT32_MAX, 4}}};
    ASSERT_EQ(LoadFault(sprite_, datafile::EncodeVectorPayload(description)), "");
    std::vector<int32_t> ratios;
    for (const VectorRampEntry& entry : sprite_.vectorItems->at(0).groups[0].fills[0].ramp) ratios.push_back(entry.ratio);
    EXPECT_EQ(ratios, (std::vector<int32_t>{0, 0, 255, 255}));
    // Position 128 lies between colour 2 at ratio 0 and colour 3 at ratio 255. The blend is 128 *
    // 3 / 256 + 128 * 2 / 256 = 1 + 1 = 2, each product being truncated before the sum.
    EXPECT_EQ(VectorGradient_Lookup(sprite_.vectorItems->at(0).groups[0].fills[0], 128), 2u);
}

TEST_F(VectorReader, MasksComeFromRunsThatCrossRowEnds)
{
    // 5 x 3: rows "##..#", "####.", "....." as runs of 2, 2, 5 (across the row end), 1, 5.
    VectorSprite description = SolidSquare(0xFFFFFFFF, 5, 3);
    description.maskWidth = 5;
    description.maskHeight = 3;
    const std::vector<uint8_t> pixels = {1, 1, 0, 0, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0};
    // One byte per pixel, row after row. Pixels 4 to 8 are solid, so one run covers (4, 0) and
    // continues with (0, 1) to (3, 1).
    description.masks = {pixels};
    LoadFile(sprite_, description);
    // These two are assertions because the loop below reads through the mask pointer, which needs
    // a built mask.
    ASSERT_TRUE(sprite_.masksBuilt);
    ASSERT_EQ(sprite_.maskCount, 1);
    const uint8_t* mask = sprite_.GetFrameMask(0);
    for (int32_t y = 0; y < 3; ++y) {
        for (int32_t x = 0; x < 5; ++x) EXPECT_EQ(sprite_.MaskBitSet(x, y, mask), pixels[size_t(y * 5 + x)] != 0) << x << "," << y;
    }
}

TEST_F(VectorReader, RunsPastTheEndStopTheMaskAndShortStreamsLeaveTheRestClear)
{
    // A 4 x 2 mask: a solid run of 3, then a solid run of 8 that would pass the end.
    const std::vector<uint8_t> runs = {0x82, 0x87};
    std::vector<uint8_t> payload = datafile::EncodeVectorPayload(SolidSquare(0xFFFFFFFF, 4, 2));
    // The encoder writes no masks here: replace the mask count, width and height (the words
    // after the timeline's bounds) and append the runs.
    VectorSprite withMask = SolidSquare(0xFFFFFFFF, 4, 2);
    // The mask is clear all over, so a set bit in the result can come from the replacement runs
    // alone.
    withMask.maskWidth = 4, withMask.maskHeight = 2, withMask.masks = {std::vector<uint8_t>(8, 0)};
    payload = datafile::EncodeVectorPayload(withMask);
    // The last two words are the run length (2 runs: 0x80 0x87 for 8 clear pixels) and the runs.
    payload.resize(payload.size() - 8);
    // First comes the run length, 2, as a little-endian word, then the two run bytes, then two
    // zero bytes that fill up the last word.
    for (uint8_t b : {uint8_t(2), uint8_t(0), uint8_t(0), uint8_t(0), runs[0], runs[1], uint8_t(0), uint8_t(0)}) payload.push_back(b);
    ASSERT_EQ(LoadFault(sprite_, payload), "");
    const uint8_t* mask = sprite_.GetFrameMask(0);
    std::string bits;
    for (int32_t y = 0; y < 2; ++y) {
        for (int32_t x = 0; x < 4; ++x) bits += sprite_.MaskBitSet(x, y, mask) ? '#' : '.';
    }
    // The first run sets pixels 0 to 2. The second would cover 3 to 10 of a mask that ends at 7,
    // so it is dropped whole: not even the five pixels that fit are set.
    EXPECT_EQ(bits, "###.....");
}

TEST_F(VectorReader, SizeBoxOriginAndRadiusFollowTheTimelineForFiles)
{
    VectorSprite description = SolidSquare(0xFFFFFFFF, 30.7f, 40.2f);
    // The order is left, right, top, bottom, in twips, 20 to the pixel.
    description.bounds = {-10 * Twips, 30.7f * Twips, -20 * Twips, 40.2f * Twips};
    // Both flags start opposite to the values expected below, so the load itself has to change
    // them.
    sprite_.precise = true;
    sprite_.preload = false;
    LoadFile(sprite_, description, 5, 6);
    EXPECT_EQ(sprite_.kind, SpriteKind_Vector);
    // The size is the right and bottom edge truncated, 30.7 to 30 and 40.2 to 40. It is not the
    // extent of the box, which would be 40 by 60.
    EXPECT_EQ(sprite_.width, 30);
    EXPECT_EQ(sprite_.height, 40);
    EXPECT_FALSE(sprite_.precise);  // no masks
    EXPECT_TRUE(sprite_.preload);
    EXPECT_TRUE(sprite_.transparent);
    EXPECT_EQ(sprite_.frameCount, 1);
    EXPECT_FLOAT_EQ(sprite_.bbox.left, -10);
    EXPECT_FLOAT_EQ(sprite_.bbox.top, -20);
    EXPECT_FLOAT_EQ(sprite_.bbox.right, 30.7f);
    EXPECT_FLOAT_EQ(sprite_.bbox.bottom, 40.2f);
    EXPECT_EQ(sprite_.originX, 5);
    EXPECT_EQ(sprite_.originY, 6);
    // The farthest corner from (5, 6) is (30.7, 40.2): sqrt(25.7^2 + 34.2^2) = 42.78..., truncated.
    EXPECT_EQ(sprite_.radius, 42);
    const SpriteBox frame = sprite_.GetFrameContentBounds(0);
    EXPECT_FLOAT_EQ(frame.right, 30.7f);
    // Frame 1 is past the single frame and yields an empty box instead of a failure.
    EXPECT_FLOAT_EQ(sprite_.GetFrameContentBounds(1).right, 0);
    // With the box wiped, ComputeBoundingBox has to rebuild it from the timeline that is still
    // loaded.
    sprite_.bbox = {};
    sprite_.ComputeBoundingBox();
    EXPECT_FLOAT_EQ(sprite_.bbox.left, -10);
}

TEST_F(VectorReader, DataFileSpritesKeepTheirRecordBoxUnlessPrecise)
{
    VectorSprite description = SolidSquare(0xFFFFFFFF, 8, 6);
    // At version 5 no texture page entries are needed, so the record can do without them.
    description.version = 5;
    description.maskWidth = 8, description.maskHeight = 6, description.masks = {std::vector<uint8_t>(48, 1)};
    // Collision kind 1 makes the sprite precise, kind 0 does not. Everything else in the record is
    // the same in both rounds.
    for (int32_t kind : {0, 1}) {
        SCOPED_TRACE(kind);
        // The record's 3 x 3 size and its box from 1 to 2 disagree with the 8 x 6 payload on
        // purpose, so each check below shows which of the two a field came from.
        Load(datafile::WriteDataFile(GameWith({Sprite{.name = "spr_vector", .width = 3, .height = 3, .bboxLeft = 1, .bboxRight = 2,
            .bboxBottom = 2, .bboxTop = 1, .collisionKind = kind, .originX = 2, .originY = 3, .headerVersion = 1, .kind = 1,
            .vector = description}})));
        const CSprite* sprite = Sprite_GetByIndex(0);
        ASSERT_NE(sprite, nullptr);
        EXPECT_EQ(sprite->kind, SpriteKind_Vector);
        EXPECT_EQ(sprite->width, 8);  // from the masks
        EXPECT_EQ(sprite->precise, kind == 1);
        EXPECT_EQ(sprite->masksBuilt, kind == 1);
        // A precise sprite takes its box from the vector data, giving 8; otherwise the record's
        // right edge of 2 stays.
        EXPECT_FLOAT_EQ(sprite->bbox.right, kind == 1 ? 8.0f : 2.0f);
        EXPECT_EQ(sprite->originX, 2);
    }
}

TEST_F(VectorReader, DamagedPayloadsAreRefusedWithTheirField)
{
    // Each case starts from a fresh fringed square that would load, and changes one thing before
    // encoding, so the reported field belongs to that change. The parameter is auto because every
    // lambda passed in has its own type.
    const auto encode = [](auto change) {
        VectorSprite sprite = SolidSquare(0xFFFFFFFF, 4, 4, true);
        change(sprite);
        return datafile::EncodeVectorPayload(sprite);
    };
    // The return type is spelled out as a reference. A deduced one would copy the subshape, and
    // the damage would never reach the sprite.
    const auto shape = [](VectorSprite& s) -> datafile::VectorSubshapeShape& { return s.items[0].groups[0].subshapes[0]; };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The field is the text expected in VectorFault. Index cases use the first value out of range:
    // a square has vertices 0 to 3, so 4 is refused, and with one fill or one item, 1 is. Cutting
    // the fringe offsets to three leaves the edges that name vertex 3 without an offset.
    struct Case {
        const char* name;
        std::vector<uint8_t> payload;
        const char* field;
    } cases[] = {
        {"TriangleIndexPastTheVertices", encode([&](VectorSprite& s) { shape(s).fillTriangles[1][2] = 4; }), "fill triangles"},
        {"FringeEdgeWithoutItsOffset", encode([&](VectorSprite& s) { shape(s).fillFringeOffsets.resize(3); }), "fill fringe edges"},
        {"LineTriangleIndex", encode([&](VectorSprite& s) { shape(s).lineStyle = -1, shape(s).lineVertices = {{0, 0}}, shape(s).lineTriangles = {{0, 0, 1}}; }),
            "line triangles"},
        {"FillStyleIndex", encode([&](VectorSprite& s) { shape(s).fillStyle = 1; }), "fill style index"},
        {"PlacementItemIndex", encode([](VectorSprite& s) { s.frames[0].placements[0].item = 1; }), "item index"},
        {"GradientEntryOfAFileWithoutEntries",
            encode([](VectorSprite& s) { s.items[0].groups[0].fills[0] = {.type = 2, .entry = 0, .ramp = {{0, 0}}}; }), "gradient entry"},
        {"BitmapEntry", encode([](VectorSprite& s) { s.items.push_back({.type = 2, .characterId = 9, .entry = 3}); }), "bitmap entry"},
        {"NaNBound", encode([&](VectorSprite& s) { s.bounds[1] = nan; }), "timeline bounds"},
        {"BoundPastInt32", encode([](VectorSprite& s) { s.bounds[3] = 1e12f; }), "timeline bounds"},
        {"InfiniteFrameBound", encode([](VectorSprite& s) { s.frames[0].bounds[0] = -INFINITY; }), "frame bounds"},
        {"MaskSide", encode([](VectorSprite& s) { s.maskWidth = 16385, s.maskHeight = 1, s.masks = {std::vector<uint8_t>(16385, 0)}; }),
            "mask size"},
        {"CutShort", [&] {
             // Without masks the payload ends in the placement's matrix, so losing four bytes
             // stops the reader in that field.
             std::vector<uint8_t> p = encode([](VectorSprite&) {});
             p.resize(p.size() - 4);
             return p;
         }(),
            "placement matrix"},
        {"HugeItemCount", [&] {
             std::vector<uint8_t> p = encode([](VectorSprite&) {});
             // All bits set read as -1 or 4294967295 depending on the sign, and either way the
             // count must be refused before it is used as a size.
             std::memset(&p[8], 0xFF, 4);  // the item count after the marker and version words
             return p;
         }(),
            "item count"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new sprite for each case starts without vector data, and the null checks below then
        // show that a refused load leaves no half-read items or timeline attached.
        CSprite sprite;
        EXPECT_EQ(LoadFault(sprite, c.payload), c.field);
        EXPECT_EQ(sprite.vectorItems, nullptr);
        EXPECT_EQ(sprite.vectorTimeline, nullptr);
    }
}

TEST_F(VectorReader, AFaultInSPRTFailsTheLoadNamingTheField)
{
    VectorSprite description = SolidSquare(0xFFFFFFFF, 4, 4);
    // The sprite has a single item, so 0 is the one valid index.
    description.frames[0].placements[0].item = 5;
    // The builder's own check refuses it too: written unchecked.
    const std::string error = LoadError(datafile::WriteDataFileWithChunkLast(
        GameWith({Sprite{.name = "spr_vector", .headerVersion = 1, .kind = 1, .frames = {0}, .vector = description}}), "SPRT"));
    // The message must name both the chunk and the field, so that a failed load can be traced to
    // its place in the file.
    EXPECT_NE(error.find("SPRT"), std::string::npos) << error;
    EXPECT_NE(error.find("item index"), std::string::npos) << error;
}

TEST_F(VectorReader, BadBitmapImagesLeaveTheItemWithoutATexture)
{
    // Sixteen bytes serve twice: as the four pixels of a 2 x 2 image and as a colour table of four
    // entries.
    const std::vector<uint8_t> bgra = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    // Colour-mapped rows are padded to 4 bytes, so two rows of two indices take 8 bytes and the
    // unpadded 4 are too few. Index 4 is the first past the four-entry table. The huge side would
    // need 2^20 * 2^20 * 4 = 2^42 bytes, a size that does not fit in 32 bits.
    struct Case {
        const char* name;
        datafile::VectorItemShape item;
        bool textured;
    } cases[] = {
        {"DirectPixels", {.type = 2, .bitmapKind = 9, .width = 2, .height = 2, .image = bgra}, true},
        {"DirectPixelsTooShort", {.type = 2, .bitmapKind = 6, .width = 2, .height = 2, .image = std::vector<uint8_t>(12)}, false},
        {"ColourMapped", {.type = 2, .bitmapKind = 5, .width = 2, .height = 2, .image = {0, 1, 0, 0, 1, 0, 0, 0}, .colourTable = bgra}, true},
        {"ColourIndexPastTheTable", {.type = 2, .bitmapKind = 8, .width = 2, .height = 2, .image = {0, 4, 0, 0, 1, 0, 0, 0}, .colourTable = bgra},
            false},
        {"ColourRowsWithoutPadding", {.type = 2, .bitmapKind = 5, .width = 2, .height = 2, .image = {0, 1, 1, 0}, .colourTable = bgra}, false},
        {"BadJpeg", {.type = 2, .bitmapKind = 1, .width = 2, .height = 2, .image = {0xFF, 0xD8, 0xFF, 0xD9}}, false},
        {"BadGif", {.type = 2, .bitmapKind = 4, .width = 2, .height = 2, .image = {'G', 'I', 'F'}}, false},
        {"KindTen", {.type = 2, .bitmapKind = 10, .width = 2, .height = 2, .image = bgra}, false},
        {"HugeSide", {.type = 2, .bitmapKind = 9, .width = 1 << 20, .height = 1 << 20, .image = bgra}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VectorSprite description = SolidSquare(0xFFFFFFFF, 4, 4);
        // Below version 8 a bitmap item carries its own pixels, which is what makes the reader
        // decode them here.
        description.version = 6;
        // The item goes after the square and so gets index 1. No placement refers to it.
        description.items.push_back(c.item);
        sprite_.Free();
        // Output printed during the load is kept out of the test log. The capture ends before the
        // first assertion, since an early return with it still active would disturb later
        // captures.
        testing::internal::CaptureStdout();
        const std::string fault = LoadFault(sprite_, datafile::EncodeVectorPayload(description));
        testing::internal::GetCapturedStdout();
        // A bitmap that cannot be decoded is no fault of the payload: the load succeeds and the
        // item just has a negative texture id.
        ASSERT_EQ(fault, "");
        const VectorItem& item = sprite_.vectorItems->at(1);
        EXPECT_EQ(item.textureId >= 0, c.textured);
        if (!c.textured) continue;
        // The stored bytes (b0, b1, b2, b3) become (b2, b1, b0, b3).
        const TextureEntry* texture = GR_Texture_GetEntry(item.textureId);
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(texture->width, 2);
    }
}

TEST_F(VectorReader, ARefusedKwsFileGivesItsSlotBack)
{
    const int32_t before = Sprite_Count();
    const std::vector<uint8_t> good = datafile::EncodeVectorPayload(SolidSquare(0xFFFFFFFF, 4, 4));
    // Twenty bytes are five words, enough to begin reading but too few to finish.
    const std::vector<uint8_t> bad(good.begin(), good.begin() + 20);
    EXPECT_EQ(Sprite_AddVectorFile(bad.data(), bad.size(), 0, 0), -1);
    EXPECT_EQ(Sprite_Count(), before);
    const int32_t added = Sprite_AddVectorFile(good.data(), good.size(), 1, 2);
    // The new sprite gets the index that was next before the refused file, so the failed attempt
    // used up no slot.
    ASSERT_EQ(added, before);
    EXPECT_EQ(Sprite_GetByIndex(added)->kind, SpriteKind_Vector);
    EXPECT_EQ(Sprite_GetByIndex(added)->originY, 2);
}

TEST(VectorGradient, LookupBlendsTheEntriesAroundThePosition)
{
    // Sets the ramp and leaves the other fields at their defaults, as the lookup is tested on the
    // ramp alone.
    const auto fill = [](std::vector<VectorRampEntry> ramp) {
        VectorFill f;
        f.ramp = std::move(ramp);
        return f;
    };
    const VectorFill two = fill({{0, 0x00000010}, {255, 0xFF804020}});
    // The halfway case byte by byte: 0xFF gives 127, 0x80 gives 64, 0x40 gives 32, and the low
    // byte is 0x20 / 2 + 0x10 / 2 = 24, together 0x7F402018. Two equal ratios span 0, so that case
    // must be answered without dividing by the span.
    struct Case {
        const char* name;
        VectorFill fill;
        int32_t position;
        uint32_t colour;
    } cases[] = {
        {"NoEntries", fill({}), 100, 0},
        {"OneEntryEverywhere", fill({{128, 0x11223344}}), 0, 0x11223344},
        {"OneEntryAbove", fill({{128, 0x11223344}}), 255, 0x11223344},
        {"BelowTheFirst", fill({{10, 1}, {20, 2}}), 5, 1},
        {"AboveTheLast", fill({{10, 1}, {20, 2}}), 30, 2},
        // (128 * second) / 256 + (128 * first) / 256 for each byte.
        {"Halfway", two, 128, 0x7F402018},
        {"ClampedBelow", two, -50, 0x00000010},
        {"ClampedAbove", two, 1000, 0xFF804020},
        {"EqualRatiosTakeTheLower", fill({{100, 0x64}, {100, 0xC8}}), 100, 0x64},
        {"UnsortedRatios", fill({{0, 0}, {200, 0xC8}, {100, 0x64}}), 150, 0x96},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(VectorGradient_Lookup(c.fill, c.position), c.colour);
    }
}

TEST(VectorColour, TransformsMultiplyShiftOffsetAndClampEachByte)
{
    // A multiplier of 256 stands for one, because products are shifted right by 8. Index 0 of each
    // array applies to the lowest byte of the colour and index 3 to the alpha.
    const int32_t identity[4] = {256, 256, 256, 256}, none[4] = {};
    const int32_t half[4] = {128, 128, 128, 128}, lift[4] = {10, -300, 1000, 0};
    // 254 times INT32_MAX is far beyond 32 bits, so the product needs a wider type. Byte 0 then
    // ends below 0 and clamps to 0, while byte 1, with the signs reversed, clamps to 255.
    const int32_t huge[4] = {INT32_MAX, INT32_MIN, INT32_MAX, 256}, bigOffsets[4] = {INT32_MIN, INT32_MAX, 0, 0};
    // White on white is 255 * 255 >> 8 = 254, and half of that is 127. With solid false the fill
    // colour is left out, so the draw colour comes through without that loss. The offsets 10, -300
    // and 1000 on black give 10, 0 and 255.
    struct Case {
        const char* name;
        uint32_t fill, draw;
        const int32_t* multipliers;
        const int32_t* offsets;
        bool solid;
        uint32_t colour;
    } cases[] = {
        {"SolidWhiteOnWhiteGives254", 0xFFFFFFFF, 0xFFFFFFFF, identity, none, true, 0xFEFEFEFE},
        {"GradientTakesTheDrawColourAlone", 0x12345678, 0xFF804020, identity, none, false, 0xFF804020},
        {"HalfMultiplier", 0xFFFFFFFF, 0xFFFFFFFF, half, none, true, 0x7F7F7F7F},
        {"OffsetsClampBothWays", 0x00000000, 0xFFFFFFFF, identity, lift, true, 0x00FF000A},
        {"WithoutAlphaTheFringeFades", 0xFFFFFFFF, 0x00FFFFFF, identity, none, true, 0x00FEFEFE},
        {"ProductsPastInt32Clamp", 0xFFFFFFFF, 0xFFFFFFFF, huge, bigOffsets, true, 0xFEFFFF00},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(VectorColour_Transform(c.fill, c.draw, c.multipliers, c.offsets, c.solid), c.colour);
    }
}
