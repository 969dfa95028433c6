// The builder's SEQN read by the runner: the load keeps the chunk, and each slot's record gives
// the sequence head reader the fields the builder wrote.
#include "shell/datafile/loader_test_support.h"

#include "core/data_image/game_data.h"
#include "sequences/model/keyframe_store.h"
#include "sequences/model/sequence_tracks.h"
#include "sequences/model/track_keys.h"
#include "sequences/playback/sequence_chunks.h"
#include "sequences/playback/sequence_manager.h"

#include <vector>


namespace {

using SequenceChunkLoad = LoaderTest;

// Every sequence made here has speed 30 and origin 16, -2, which the head test expects as
// constants; name, length, loop mode and speed type vary. The caption track with its position
// sub-track gives the record content beyond the head.
datafile::Sequence Sequence(const char* name, float length, int32_t loopMode, int32_t speedType)
{
    datafile::SequenceTrack position{.type = datafile::SequenceTrackType::Real, .name = "position",
        .keyframes = {{.frame = 0, .length = length, .channels = {-8, 16}}}};
    return datafile::Sequence{.name = name, .loopMode = loopMode, .playbackSpeed = 30, .playbackSpeedType = speedType,
        .length = length, .xorigin = 16, .yorigin = -2,
        .tracks = {{.name = "caption", .subTracks = {position}, .keyframes = {{.frame = 0, .length = length, .channels = {0}}}}}};
}

// The record offset of each slot of the kept chunk; 0 for an empty slot.
std::vector<uint32_t> Slots(const DataImageReader& reader)
{
    // The slot count is the second word of the chunk's data and the offsets follow it, so slot 2
    // is read at data + 16.
    std::vector<uint32_t> slots(reader.U32(SequenceChunk.data + 4, "count"));
    for (uint32_t i = 0; i < slots.size(); ++i) slots[i] = reader.U32(SequenceChunk.data + 8 + 4 * i, "slot");
    return slots;
}

}  // namespace

TEST_F(SequenceChunkLoad, EachSlotsRecordGivesTheHeadTheBuildersFields)
{
    Game game = MinimalGame();
    // The empty slot in the middle makes sure that slot numbers are kept: seq_ping has to be found
    // in slot 2, not moved down to 1.
    game.sequences = {Sequence("seq_once", 240, 0, 0), std::nullopt, Sequence("seq_ping", 90.5f, 2, 1)};
    const LoadResult result = Load(game);
    ASSERT_TRUE(result.Succeeded()) << result.output;
    ASSERT_GT(SequenceChunk.length, 0u);

    const DataImageReader reader(GameData.image, GameData.size, SequenceChunk);
    const std::vector<uint32_t> slots = Slots(reader);
    ASSERT_EQ(slots.size(), 3u);
    EXPECT_EQ(slots[1], 0u);
    struct Expected {
        uint32_t slot;
        const char* name;
        int32_t loopMode;
        int32_t speedType;
        float length;
    };
    for (const Expected& expected : {Expected{0, "seq_once", 0, 0, 240}, Expected{2, "seq_ping", 2, 1, 90.5f}}) {
        CSequence* sequence = new CSequence;
        // Only the head is read here, straight from the record, without going through the sequence
        // manager. Slot 1 is left out of the loop because its offset is 0 and there is no record
        // to read.
        sequence->LoadHead(reader, slots[expected.slot]);
        ASSERT_NE(sequence->name, nullptr);
        EXPECT_STREQ(sequence->name, expected.name);
        EXPECT_EQ(sequence->loopMode, expected.loopMode);
        EXPECT_EQ(sequence->playbackSpeed, 30.0f);
        EXPECT_EQ(sequence->playbackSpeedType, expected.speedType);
        EXPECT_EQ(sequence->length, expected.length);
        EXPECT_EQ(sequence->originX, 16.0f);
        EXPECT_EQ(sequence->originY, -2.0f);
        EXPECT_TRUE(sequence->fromData);
        // The sequence made with new above is given up through Unroot, not with delete.
        sequence->Unroot();
    }
}

namespace {

using datafile::SequenceKey;
using datafile::SequenceTrack;
using datafile::SequenceTrackType;

// One keyframe at `frame` holding these keys.
datafile::SequenceKeyframe Keys(float frame, std::vector<SequenceKey> keys)
{
    return datafile::SequenceKeyframe{.frame = frame, .length = 10, .keys = std::move(keys)};
}

// A curve of one channel with two points, from 0 at position 0 to the given value at position 1.
// Different end values keep the curve in the colour key apart from the one the rotation track
// owns.
datafile::AnimCurve Ramp(float to)
{
    return datafile::AnimCurve{.channels = {{.name = "curve", .points = {{0, 0, 0, 0, 0, 0}, {1, to, 0, 0, 0, 0}}}}};
}

// A sequence with a track of every kind, read in this order: A (group: A1 graphic, A2 text), B
// (graphic, linked to A1), F (graphic, linked to L), one track of each other kind, then L
// (graphic). The first track read takes the id `firstId`.
datafile::Sequence EveryTrackKind(int32_t firstId)
{
    // Both keys are on channel 0, so only the later one, with value 5, is expected to remain.
    SequenceTrack a1{.name = "A1", .keyframes = {Keys(0, {{.channel = 0, .value = 4}, {.channel = 0, .value = 5}})}};
    // The wrap value 2 is deliberate: only 1 counts as wrapping, so the key must read back with
    // wrap 0.
    SequenceTrack a2{.type = SequenceTrackType::Text, .name = "A2",
        .keyframes = {Keys(0, {{.text = "words", .wrap = 2, .alignment = 0x0102, .font = 3}})}};
    // A group's sub-tracks are read right after the group itself and before its next sibling, so A
    // takes firstId, A1 firstId + 1 and A2 firstId + 2.
    SequenceTrack a{.type = SequenceTrackType::Group, .name = "A", .subTracks = {a1, a2}};
    // The link names a track by id, and firstId + 1 is A1, which has been read by the time B is.
    // Frame 20 differs from A1's own frame 0, so both keyframes fit in one store.
    SequenceTrack b{.name = "B", .keyframes = {Keys(20, {{.value = 7}})}, .tags = {{.type = 0, .linkedTrack = firstId + 1}}};
    SequenceTrack mask{.type = SequenceTrackType::ClipMaskMask, .name = "mask"};
    SequenceTrack subject{.type = SequenceTrackType::ClipMaskSubject, .name = "subject"};
    // F's link needs the id of L, counted in reading order: A to A2 take 0 to 2, B 3, F 4, the
    // seven tracks from thing to frames 5 to 11, rotation 12, clip 13, its mask and subject 14 and
    // 15, and so L 16. Adding, removing or moving a track before L changes that number here and in
    // the test.
    return datafile::Sequence{
        .name = "seq_all",
        .length = 60,
        .xorigin = 16,
        .tracks = {a, b,
            {.name = "F", .keyframes = {Keys(5, {{.value = 9}})}, .tags = {{.type = 0, .linkedTrack = firstId + 16}}},
            {.type = SequenceTrackType::Instance, .name = "thing", .keyframes = {Keys(0, {{.value = 2}})},
                .tags = {{.type = 1}, {.type = 2}}},
            {.type = SequenceTrackType::Colour, .name = "blend_multiply", .keyframes = {Keys(0, {{.value = 0xFF8040C0u, .curve = Ramp(1)}})},
                .interpolation = 1},
            {.type = SequenceTrackType::Sequence, .name = "nested", .keyframes = {Keys(0, {{.value = 0}})}},
            {.type = SequenceTrackType::Audio, .name = "sound", .keyframes = {Keys(0, {{.value = 3, .playbackMode = 1}})}},
            {.type = SequenceTrackType::String, .name = "label", .keyframes = {Keys(0, {{.text = "hello"}})}},
            {.type = SequenceTrackType::Bool, .name = "flag", .keyframes = {Keys(0, {{.value = 1}})}},
            {.type = SequenceTrackType::SpriteFrames, .name = "frames", .keyframes = {Keys(0, {{.value = 2}})}},
            {.type = SequenceTrackType::Real, .name = "rotation", .keyframes = {Keys(0, {{.value = 90, .curveId = 0}})},
                .subType = 99, .traits = 3, .flag = 1, .curves = {Ramp(2)}},
            {.type = SequenceTrackType::ClipMask, .name = "clip", .subTracks = {mask, subject}},
            {.name = "L", .keyframes = {Keys(0, {{.value = 8}})}}},
        .messages = {{.frame = 59.9999f, .length = 5, .channels = {{"one"}}}, {.frame = 59.9f, .channels = {{"two", "three"}}},
            {.frame = 60, .channels = {{"four"}}}},
        .functions = {{.event = -1, .name = "fn_unlinked"}, {.event = 3, .name = ""}, {.event = 0, .name = "fn_create"}},
        .moments = {{.frame = 10, .channels = {{}}}, {.frame = 20, .stretch = true, .channels = {{"fn_moment"}}}},
    };
}

// Gives the first key of the numbered keyframe as the wanted type, or null when the track has no
// store, the number is past the last keyframe or the keyframe holds no key. The number must not be
// negative, as only the upper end is checked.
template <typename Key>
const Key* FirstKey(const CSequenceBaseTrack* track, int32_t keyframe = 0)
{
    const CKeyFrameStore* store = track->GetKeyframeStore();
    if (store == nullptr || keyframe >= store->count) return nullptr;
    CTrackKeyBase* key = Keyframe_FirstKey(store->keyframes[keyframe]);
    return key != nullptr ? key->As<Key>() : nullptr;
}

}  // namespace

TEST_F(SequenceChunkLoad, ABuilderMadeSequenceOfEveryTrackKindReadsBackWhole)
{
    Game game = MinimalGame();
    // The ids are given out during the load, starting from this counter. It has to be read before
    // the sequence is built, because the links in the file hold absolute ids and earlier loads may
    // have moved the counter on.
    const int32_t n = g_NextTrackId;
    game.sequences = {EveryTrackKind(n)};
    const LoadResult result = Load(game);
    ASSERT_TRUE(result.Succeeded()) << result.output;
    const CSequence* sequence = CSequenceManager::GetSequence(0);
    ASSERT_NE(sequence, nullptr);
    EXPECT_EQ(sequence->originX, 16.0f);

    std::vector<const CSequenceBaseTrack*> tracks;
    // The track list starts with the track read last. Inserting each one at the front of the
    // vector restores the reading order, so tracks[0] is A and tracks[12] is L.
    for (const CSequenceBaseTrack* track = sequence->firstTrack; track != nullptr; track = track->next) tracks.insert(tracks.begin(), track);
    ASSERT_EQ(tracks.size(), 13u);
    const std::vector<int32_t> types{TrackType_Group, TrackType_Graphic, TrackType_Graphic, TrackType_Instance,
        TrackType_Colour, TrackType_Sequence, TrackType_Audio, TrackType_String, TrackType_Bool, TrackType_SpriteFrames,
        TrackType_Real, TrackType_ClipMask, TrackType_Graphic};
    for (size_t i = 0; i < types.size(); ++i) EXPECT_EQ(tracks[i]->type, types[i]) << tracks[i]->name;

    // Read as A, A1, A2, B: ids follow the reading order.
    const CSequenceBaseTrack* a = tracks[0];
    // Children are listed the same way, newest first, which makes the first one read, A1, the last
    // child and A2 the first.
    const CSequenceBaseTrack* a1 = a->lastChild;
    const CSequenceBaseTrack* a2 = a->firstChild;
    EXPECT_EQ(std::vector<int32_t>({a->trackId, a1->trackId, a2->trackId, tracks[1]->trackId}),
        std::vector<int32_t>({n, n + 1, n + 2, n + 3}));
    ASSERT_EQ(a1->GetKeyframeStore()->count, 2) << "B's keyframe went into the store of A1, which it links to";
    EXPECT_EQ(FirstKey<CGraphicTrackKey>(a1)->spriteIndex, 5) << "the later of two keys on one channel";
    // This is B's keyframe, from frame 20, behind A1's own from frame 0.
    EXPECT_EQ(FirstKey<CGraphicTrackKey>(a1, 1)->spriteIndex, 7);
    const CTextTrackKey* text = FirstKey<CTextTrackKey>(a2);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text->text, "words");
    EXPECT_EQ(text->wrap, 0) << "only the word 1 wraps";
    EXPECT_EQ(text->alignment, 0x0102);
    EXPECT_EQ(text->fontIndex, 3);

    const CSequenceBaseTrack* late = tracks[12];
    EXPECT_EQ(late->trackId, n + 16);
    // L is read long after F, so its store does not exist yet when F's keyframe is placed. The
    // link itself is kept and can be followed after the load.
    ASSERT_EQ(tracks[2]->GetKeyframeStore()->count, 1) << "a link to a track not read yet keeps the keyframe in its own store";
    EXPECT_EQ(Track_GetLinkRoot(const_cast<CSequenceBaseTrack*>(tracks[2])), late) << "once read, the link reaches it";

    // The two tags were written with types 1 and 2 and no further fields; here each has to be
    // found by its kind.
    EXPECT_NE(tracks[3]->FindTag(TrackTag_Invisible), nullptr);
    EXPECT_NE(tracks[3]->FindTag(TrackTag_Disable), nullptr);
    EXPECT_EQ(FirstKey<CInstanceTrackKey>(tracks[3])->objectIndex, 2);
    const CColorTrackKey* colour = FirstKey<CColorTrackKey>(tracks[4]);
    ASSERT_NE(colour, nullptr);
    EXPECT_EQ(colour->colour, 0xFF8040C0u);
    EXPECT_NE(colour->curve.embeddedCurve, nullptr);
    EXPECT_EQ(static_cast<const CSequenceParameterTrack*>(tracks[4])->interpolation, 1);
    // The builder gave this track no sub-type, so the number is derived from the name
    // blend_multiply. The rotation track below has 99 written out, which takes precedence over its
    // name.
    EXPECT_EQ(tracks[4]->subType, 10) << "named by the parameter table";
    EXPECT_EQ(FirstKey<CSequenceTrackKey>(tracks[5])->sequence, 0);
    const CAudioTrackKey* audio = FirstKey<CAudioTrackKey>(tracks[6]);
    ASSERT_NE(audio, nullptr);
    EXPECT_EQ(audio->soundIndex, 3);
    // The builder set no emitter, and the key reads back as -1 rather than as index 0.
    EXPECT_EQ(audio->emitterIndex, -1);
    EXPECT_EQ(audio->playbackMode, 1);
    EXPECT_STREQ(FirstKey<CStringTrackKey>(tracks[7])->value, "hello");
    EXPECT_EQ(FirstKey<CBoolTrackKey>(tracks[8])->value, 1);
    EXPECT_EQ(FirstKey<CSpriteFramesTrackKey>(tracks[9])->imageIndex, 2);
    const CSequenceBaseTrack* rotation = tracks[10];
    EXPECT_EQ(rotation->subType, 99) << "a sub-type given outright";
    EXPECT_EQ(rotation->traits, 3);
    EXPECT_TRUE(rotation->trackFlag);
    // This track owns its curve, and its key refers to one by id instead of embedding it as the
    // colour key does.
    ASSERT_EQ(rotation->ownedCurveCount, 1);
    EXPECT_EQ(FirstKey<CRealTrackKey>(rotation)->value, 90.0f);
    EXPECT_EQ(FirstKey<CRealTrackKey>(rotation)->curve.curveId, 0);
    // The mask was read before the subject, so the subject comes first in the child list.
    EXPECT_EQ(tracks[11]->firstChild->type, TrackType_ClipMaskSubject);
    EXPECT_EQ(tracks[11]->lastChild->type, TrackType_ClipMaskMask);
    EXPECT_EQ(tracks[11]->lastChild->subType, 12);

    const CKeyFrameStore* messages = sequence->messageEventKeyframes;
    // The messages were written in the order 59.9999, 59.9, 60. The first becomes 60 and so shares
    // its frame with the last, which leaves two keyframes, and the store has them in frame order
    // with 59.9 in front.
    ASSERT_EQ(messages->count, 2) << "59.9999 snaps onto 60, which then repeats";
    EXPECT_FLOAT_EQ(messages->keyframes[0]->frame, 59.9f);
    // Shows which of the two messages on frame 60 remained: the snapped one had length 5, the
    // later one has length 0.
    EXPECT_EQ(messages->keyframes[1]->length, 0);
    const CMessageEventKey* two = Keyframe_FirstKey(messages->keyframes[0])->As<CMessageEventKey>();
    ASSERT_EQ(two->eventCount, 2);
    EXPECT_STREQ(two->events[1], "three");
    // Three functions were written. The one with event -1 still counts, and only the one with the
    // empty name is dropped.
    EXPECT_EQ(sequence->functionCount, 2) << "the empty name is not counted";
    const CKeyFrameStore* moments = sequence->momentKeyframes;
    ASSERT_EQ(moments->count, 2);
    EXPECT_TRUE(moments->keyframes[1]->stretch);
    // A moment whose channel has no event name still gets its keyframe and a key; only the name in
    // it is null.
    const CMomentEventKey* unnamed = Keyframe_FirstKey(moments->keyframes[0])->As<CMomentEventKey>();
    ASSERT_NE(unnamed, nullptr);
    EXPECT_EQ(unnamed->eventName, nullptr);
}
