/*
 * Checks how sprite records of a data file become sprites. Most tests write a small game with
 * WriteDataFile, load it and compare the sprite at an index with what was written; the damage test
 * overwrites single words of a sound file and looks for the reader's message. Sprites refer to
 * page entries inside the loaded image, so entries are compared by address, and such addresses
 * hold only for the image loaded at the time. Radius is the exception, computed on sprites filled
 * in by hand.
 */
#include "sprites/table/sprite_test_support.h"

#include "datafile/sprite_masks.h"
#include "gfx/textures/textured_quads.h"
#include "sequences/model/sequence_tracks.h"
#include "sequences/playback/sequence_manager.h"
#include "sequences/playback/sequence_value.h"
#include "sprites/table/nine_slice.h"

using datafile::Sprite;

namespace {

TexturePageEntry* EntryAt(const Image& image, uint32_t tpagIndex)
{
    // Turns the entry's file offset into an address in the loaded image, so call it after Load and
    // with the same image.
    return reinterpret_cast<TexturePageEntry*>(GameData.image + ItemOf(image, ReaderChunkOf(image, "TPAG").data, tpagIndex));
}

}  // namespace

TEST_F(SpriteTest, RecordsOfEveryFormReadTheirFramesMasksAndFields)
{
    // A 4 x 4 mask takes one byte a row, hence 4 bytes; 0x90 sets columns 0 and 3.
    const std::vector<uint8_t> mask(4, 0x90);
    // Masks count as per frame when there are as many as frames, or none. One mask for no frames,
    // or two masks for three frames, turns the flag off.
    struct Case {
        const char* name;
        Sprite sprite;
        uint32_t generation;
        int32_t frames;
        int32_t dataMasks;
        bool perFrameMasks;
    } cases[] = {
        {"ShortHeader", {.name = "a", .width = 4, .height = 4, .frames = {0, 1}, .masks = {mask, mask}}, 2, 2, 2, true},
        {"ExtendedHeaderUnderGeneration1", {.name = "b", .width = 4, .height = 4, .headerVersion = 3, .masks = {mask}}, 1, 0, 1, false},
        {"FrameCountInThePayload", {.name = "c", .width = 4, .height = 4, .frameCountInPayload = true, .frames = {1, 0, 1}}, 2, 3, 0, true},
        {"TwoMasksForThreeFrames", {.name = "d", .width = 4, .height = 4, .frames = {0, 1, 0}, .masks = {mask, mask}}, 2, 3, 2, false},
        {"SkeletonKind", {.name = "e", .headerVersion = 1, .kind = 2, .frames = {0}, .skeletonJson = "{}", .skeletonAtlas = "a"}, 2,
            SpriteSkeletonFrameCount, 0, true},
        {"VectorKind", {.name = "f", .headerVersion = 1, .kind = 1, .frames = {0}, .vector = datafile::VectorSprite{}}, 2, 0, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The generation is given to the writer and the loader alike, since it affects the form in
        // which a record is read.
        Load(datafile::WriteDataFile(GameWith({c.sprite}, c.generation)), c.generation);
        const CSprite* sprite = Sprite_GetByIndex(0);
        ASSERT_NE(sprite, nullptr);
        EXPECT_EQ(sprite->frameCount, c.frames);
        EXPECT_EQ(sprite->dataMaskCount, c.dataMasks);
        EXPECT_EQ(sprite->perFrameMasks, c.perFrameMasks);
        EXPECT_EQ(sprite->CollisionMaskCount(), c.dataMasks);
        EXPECT_EQ(sprite->kind, c.sprite.kind);
        EXPECT_STREQ(Sprite_GetName(0), c.sprite.name.c_str());
        EXPECT_EQ(Sprite_Find(c.sprite.name.c_str()), 0);
        if (sprite->kind == SpriteKind_Skeletal) {
            EXPECT_EQ(sprite->GetFrameTexture(7).entry, nullptr);  // one page entry only
        }
    }
}

TEST_F(SpriteTest, FramesPointAtTheirEntriesAndWrapBothWays)
{
    Load(datafile::WriteDataFile(GameWith({Sprite{.name = "spr", .width = 4, .height = 4, .frames = {0, 1, 0, 1}}})));
    const CSprite* sprite = Sprite_GetByIndex(0);
    EXPECT_EQ(sprite->GetFrameTexture(-1).entry, EntryAt(image_, 1));
    EXPECT_EQ(sprite->GetFrameTexture(4).entry, EntryAt(image_, 0));
    // Wrapping works for more than one turn: -6 + 8 = 2, and frame 2 uses entry 0.
    EXPECT_EQ(sprite->GetFrameTexture(-6).entry, EntryAt(image_, 0));
    const SpriteBox bounds = sprite->GetFrameContentBounds(1);
    EXPECT_EQ(bounds.right, 4);
    // Content bounds do not wrap as textures do; index 4 is past the last frame and gives an empty
    // box.
    EXPECT_EQ(sprite->GetFrameContentBounds(4).right, 0);
}

TEST_F(SpriteTest, RadiusIsTheFarthestCornerRoundedUpWithoutOverflow)
{
    struct Case {
        // A 10 x 10 sprite with origin 0 reaches sqrt(200) = 14.1, rounded up to 15; with origin 5
        // it is sqrt(50) = 7.1, so 8. For 50000 the sum of squares is 5000000000, beyond 32 bits.
        // In the last two rows the distance itself is too large and the radius stops at INT32_MAX.
        int32_t width, height, originX, originY, radius;
    } cases[] = {{10, 10, 0, 0, 15}, {10, 10, 5, 5, 8}, {50000, 50000, 0, 0, 70711}, {1, 1, 0, 0, 2},
        {INT32_MAX, 0, INT32_MIN, 0, INT32_MAX}, {0, INT32_MIN, 0, INT32_MAX, INT32_MAX}};
    for (const Case& c : cases) {
        CSprite sprite;
        sprite.width = c.width;
        sprite.height = c.height;
        sprite.originX = c.originX;
        sprite.originY = c.originY;
        sprite.ComputeRadius();
        EXPECT_EQ(sprite.radius, c.radius) << c.width << " " << c.originX;
    }
}

TEST_F(SpriteTest, ASequenceGivesTheOriginAndANineSliceRecordItsSettings)
{
    Sprite sprite{.name = "spr", .width = 10, .height = 10, .originX = 1, .headerVersion = 3, .playbackSpeed = 8, .playbackSpeedType = 1,
        .sequence = datafile::Sequence{.name = "seq", .loopMode = 1, .length = 12, .xorigin = 5, .yorigin = 5},
        .nineSlice = datafile::NineSlice{.left = 1, .top = 2, .right = 3, .bottom = 4, .enabled = true, .tileModes = {0, 1, 2, 3, 4}}};
    Load(datafile::WriteDataFile(GameWith({sprite})));
    const CSprite* loaded = Sprite_GetByIndex(0);
    ASSERT_NE(loaded->sequence, nullptr);
    EXPECT_STREQ(loaded->sequence->name, "seq");
    EXPECT_EQ(loaded->sequence->length, 12);
    // The sequence's origin of 5 wins over the 1 in the record.
    EXPECT_EQ(loaded->originX, 5);
    // Shows that the radius is computed after the sequence has set the origin: from (5, 5) it is
    // 8, while the record's own (1, 0) would give 14.
    EXPECT_EQ(loaded->radius, 8);
    EXPECT_EQ(loaded->playbackSpeed, 8);
    EXPECT_EQ(loaded->playbackSpeedType, 1);
    ASSERT_NE(loaded->nineSlice, nullptr);
    EXPECT_TRUE(loaded->nineSlice->enabled);
    EXPECT_EQ(loaded->nineSlice->bottom, 4);
    EXPECT_EQ(loaded->nineSlice->tileModes[4], 4);
}

// A sprite's own sequence is read whole: its sprite-frames track places an image index on it.
TEST_F(SpriteTest, ASpriteFramesTrackOfTheSpritesSequencePlacesItsImageIndex)
{
    using datafile::SequenceTrackType;
    datafile::SequenceTrack frames{.type = SequenceTrackType::SpriteFrames, .name = "frames"};
    for (int32_t k = 0; k < 4; ++k)
        frames.keyframes.push_back({.frame = 10.0f * float(k), .length = 10, .channels = {float(k)}});
    Sprite sprite{.name = "spr", .width = 4, .height = 4, .headerVersion = 2,
        .sequence = datafile::Sequence{.name = "seq", .length = 40, .tracks = {frames}}, .frames = {0, 1, 0, 1}};
    Sprite plain{.name = "plain", .width = 4, .height = 4, .frames = {0}};
    Load(datafile::WriteDataFile(GameWith({sprite, plain})));
    const CSprite* loaded = Sprite_GetByIndex(0);
    ASSERT_NE(loaded->sequence, nullptr);
    ASSERT_NE(loaded->sequence->firstTrack, nullptr);
    EXPECT_EQ(loaded->sequence->firstTrack->type, TrackType_SpriteFrames);

    struct Case {
        float index, placed, head;
    };
    // The index wraps into the four frames, then its whole part picks the keyframe and its
    // fraction the place within it. 7.5 becomes 3.5 and the head is 30 + 0.5 * 10 = 35; -0.25
    // becomes 3.75 and gives 37.5.
    for (const Case& c : {Case{7.5f, 3.5f, 35}, Case{1, 1, 10}, Case{-0.25f, 3.75f, 37.5f}}) {
        // Both are written through references; -1 is no valid head, so a head left unset would
        // show.
        float index = c.index, head = -1;
        ASSERT_TRUE(Sprite_PlaceOnFramesTrack(0, index, head)) << c.index;
        EXPECT_EQ(index, c.placed) << c.index;
        EXPECT_EQ(head, c.head) << c.index;
    }
    float index = 7.5f, head = -1;
    // The sprite at index 1 has no sequence, so the call refuses and must leave both arguments as
    // they were.
    EXPECT_FALSE(Sprite_PlaceOnFramesTrack(1, index, head));
    EXPECT_EQ(index, 7.5f);
    EXPECT_EQ(head, -1);
    float first = -1;
    EXPECT_TRUE(Sprite_FirstFramesKeyframe(0, first));
    EXPECT_EQ(first, 0);
    EXPECT_FALSE(Sprite_FirstFramesKeyframe(1, first));
}

TEST_F(SpriteTest, FreeLeavesAnEmptySpriteAndALoadRestoresIt)
{
    Load(datafile::WriteDataFile(GameWith({Sprite{.name = "spr", .width = 4, .height = 4, .originX = 2, .frames = {0}}})));
    CSprite* sprite = Sprite_GetByIndex(0);
    sprite->Free();
    // An empty sprite is 1 wide, not 0.
    EXPECT_EQ(sprite->width, 1);
    EXPECT_EQ(sprite->frameCount, 0);
    EXPECT_EQ(sprite->name, nullptr);
    EXPECT_EQ(sprite->entries, nullptr);
    DataImageReader reader(GameData.image, GameData.size, ReaderChunkOf(image_, "SPRT"));
    // Free leaves the data image in place, so the same record can be read again into the same
    // object.
    sprite->LoadFromRecord(reader, RecordOf(0), 0);
    EXPECT_EQ(sprite->width, 4);
    EXPECT_EQ(sprite->originX, 2);
    EXPECT_EQ(sprite->GetFrameTexture(0).entry, EntryAt(image_, 0));
}

TEST_F(SpriteTest, DamagedRecordsFailTheLoadWithTheReadersMessage)
{
    const Image sound = datafile::WriteDataFile(GameWith({Sprite{.name = "spr", .width = 4, .height = 4, .frames = {0},
        .masks = {std::vector<uint8_t>(4)}}}));
    // Offset of the sprite's record in the file. The cases overwrite one 32-bit word at a fixed
    // distance from it: width at 4, frame count at 56, first entry offset at 60 and mask count at
    // 64.
    const uint32_t record = ItemOf(sound, ReaderChunkOf(sound, "SPRT").data, 0);
    struct Case {
        const char* name;
        uint32_t at;
        uint32_t value;
        const char* message;
    } cases[] = {
        {"FrameCountPastTheChunk", record + 56, 0x10000000, "frames at 0x"},
        {"MaskBytesPastTheChunk", record + 64, 0x7FFFFFFF, "SPRT, sprite 0: masks at 0x"},
        {"NegativeMaskCount", record + 64, 0xFFFFFFFF, "mask count at 0x"},
        {"EntryBetweenEntries", record + 60, GetU32(sound, record + 60) + 4, "is not an entry of TPAG"},
        {"NegativeWidth", record + 4, 0xFFFFFFF0, "width at 0x"},
        {"WidthOverflowingTheMaskSize", record + 4, 0x7FFFFFFF, "masks at 0x"},
        {"FrameCountBelowTheMarker", record + 56, 0xFFFFFFFE, "-2 is negative"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts from a fresh copy, so a case carries its own damage and none from the case
        // before.
        Image damaged = sound;
        PutU32(damaged, c.at, c.value);
        const std::string message = LoadError(damaged);
        EXPECT_NE(message.find(c.message), std::string::npos) << message;
    }
    Image notAnEntry = sound;
    // This offset lies inside TPAG, so a range check alone would accept it; the reader has to
    // match it against the entries themselves.
    PutU32(notAnEntry, record + 60, ReaderChunkOf(sound, "TPAG").data);  // the list's count word
    EXPECT_NE(LoadError(notAnEntry).find("is not an entry of TPAG"), std::string::npos) << LoadError(notAnEntry);
}
