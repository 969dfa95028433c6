// The script properties of tracks, keyframes and keys: names choosing parameters, tags switched
// by "visible" and "enabled", sub-track lists that keep their order and refuse cycles, keyframe
// channels by channel number, and the values of each key class.
#include "core/text/shared_text.h"
#include "sequences/curves/anim_curve.h"
#include "sequences/playback/sequence_manager.h"

#include "property_test_support.h"

#include <string>
#include <vector>

namespace {

using TrackProperties = SequencePropertyTest;

// Makes a string value for the name test, which frees it after each write. The tests around it
// write properties of tracks, keyframes and keys through the script accessors, then compare the
// reads with the objects' fields. Several of them go on to offer a wrong object, index or number
// and check both the message and that the earlier value still stands. Objects that have to outlive
// a collection are hung on the global object, since a local pointer is not relied on to keep them.
RValue Text(const char* text)
{
    RValue value = Undefined();
    RValueSetString(&value, text);
    return value;
}

TEST_F(TrackProperties, TheNameChoosesTheParameter)
{
    CSequenceBaseTrack* track = Track_Create(TrackType_Real);
    // Case does not matter, but the whole name must match: "position" gives 14 and "positions"
    // gives 0.
    const std::pair<const char*, double> cases[] = {
        {"IMAGE_ANGLE", 8}, {"", 0}, {"frame_size", 20}, {"position", 14}, {"Blend_Multiply", 10}, {"positions", 0}};
    // One track takes all the names in turn, so a name without a parameter must also reset the
    // number left by the one before.
    for (auto [name, subType] : cases) {
        RValue text = Text(name);
        Write(track, "name", text);
        // The text is freed before the track's name is compared, so the track may not lean on this
        // value.
        RValueFree(&text);
        EXPECT_EQ(Read(track, "subType").real, subType) << name;
        EXPECT_STREQ(track->name, name);
    }
    // The number follows from the name alone and cannot be written.
    EXPECT_NE(Write(track, "subType", RValue_Real(3)).find("Unable to set property"), std::string::npos);
    EXPECT_EQ(Read(track, "type").real, TrackType_Real);
}

TEST_F(TrackProperties, VisibleAndEnabledKeepOneTagEach)
{
    CSequenceBaseTrack* track = Track_Create(TrackType_Graphic);
    Write(track, "visible", RValue_Real(0));
    // A second write of the same value must not add a second tag, hence the count of 1 below.
    Write(track, "visible", RValue_Real(0));
    EXPECT_EQ(track->tags->count, 1);
    EXPECT_EQ(Read(track, "visible").real, 0);
    // Hiding a track leaves it enabled: the two states have separate tags.
    EXPECT_EQ(Read(track, "enabled").real, 1);
    Write(track, "visible", RValue_Real(1));
    // A visible track carries no tag, so writing 1 removes the one that was there.
    EXPECT_EQ(track->tags->count, 0);
    EXPECT_EQ(Read(track, "visible").real, 1);
    Write(track, "enabled", RValue_Real(0.4));
    EXPECT_EQ(Read(track, "enabled").real, 0) << "0.4 is false";
    // The function has to agree with what the property reads.
    EXPECT_FALSE(Track_IsEnabled(track));
}

TEST_F(TrackProperties, SubTracksKeepTheirOrderAndNeverLoop)
{
    CSequenceBaseTrack* group = Track_Create(TrackType_Group);
    // Only the group is rooted; after the collection below, its first sub-track must still be
    // reachable through it.
    KWObjectBase::AddObjectMember(globalObject, "group", group, 7);
    CSequenceBaseTrack* a = Track_Create(TrackType_Graphic);
    CSequenceBaseTrack* b = Track_Create(TrackType_Real);
    EXPECT_EQ(Write(group, "tracks", Objects({a, b})), "");
    EXPECT_EQ(ObjectsOf(Read(group, "tracks")), (std::vector<KWObjectBase*>{a, b}));
    EXPECT_EQ(a->parent, group);
    EXPECT_EQ(b->parent, group);

    // The rows cover a loop through a child, a loop of a track onto itself, and one track
    // appearing twice among its siblings.
    const std::pair<KWObjectBase*, RValue> cycles[] = {
        {a, Objects({group})},      // the group under its own sub-track
        {group, Objects({group})},  // the group under itself
        {group, Objects({b, b})},   // one track twice
    };
    for (auto [owner, written] : cycles)
        EXPECT_NE(Write(owner, "tracks", written).find("would make a cycle"), std::string::npos);
    EXPECT_EQ(ObjectsOf(Read(group, "tracks")), (std::vector<KWObjectBase*>{a, b})) << "refused writes change nothing";
    // The first refused row offered the group to this track, so a half-done write would show up
    // here as a child.
    EXPECT_EQ(a->firstChild, nullptr);

    // b moved under a stays the head of nothing but a's list; the group's list is cut at it.
    EXPECT_EQ(Write(a, "tracks", Objects({b})), "");
    // By now b lies under a and a under the group, so the check has to climb two levels to find
    // the group.
    EXPECT_NE(Write(b, "tracks", Objects({group})).find("would make a cycle"), std::string::npos);
    // The collector walks the lists as the move left them.
    CollectFully();
    EXPECT_EQ(Read(group, "tracks", 0).object, a);
}

TEST_F(TrackProperties, ParameterAndClipMaskTracksCheckWhatTheyAreGiven)
{
    CSequenceBaseTrack* real = Track_Create(TrackType_Real);
    // 2 is the first value too many; 0 and 1 are accepted.
    EXPECT_NE(Write(real, "interpolation", RValue_Real(2)).find("Trying to set interpolation property of track to out-of-bounds value 2.000000"),
        std::string::npos);
    EXPECT_EQ(Read(real, "interpolation").real, 0);
    Write(real, "interpolation", RValue_Real(1));
    EXPECT_EQ(Read(real, "interpolation").real, 1);

    CSequenceBaseTrack* clip = Track_Create(TrackType_ClipMask);
    CSequenceBaseTrack* subject = Track_Create(TrackType_ClipMaskSubject);
    EXPECT_EQ(Read(clip, "mask").real, -1);
    // A clip mask track has two separate places. The track made as a subject is refused as the
    // mask and accepted as the subject just below.
    EXPECT_NE(Write(clip, "mask", ObjectValue(subject)).find("Attempting to set mask track to an invalid value"),
        std::string::npos);
    EXPECT_EQ(Write(clip, "subject", ObjectValue(subject)), "");
    EXPECT_EQ(Read(clip, "subject").object, subject);
    // Setting the subject leaves the mask unset.
    EXPECT_EQ(Read(clip, "mask").real, -1);

    CSequenceBaseTrack* group = Track_Create(TrackType_Group);
    EXPECT_EQ(Read(group, "keyframes").real, -1) << "a group has no store";
    EXPECT_EQ(Write(group, "keyframes", RValue_Real(1)), "") << "no array, nothing done";
    // Unlike the number above, an array, even an empty one, gets as far as the store that the
    // group does not have, and so prints a message.
    EXPECT_NE(Write(group, "keyframes", Objects({})).find("Track data is corrupted"), std::string::npos);
    EXPECT_EQ(Read(real, "linked").real, 0);
    EXPECT_EQ(Read(real, "linkedTrack").real, -1);
}

TEST_F(TrackProperties, KeyframeChannelsReadInChannelOrder)
{
    auto* keyframe = new Keyframe(TrackKeyClass::Bool);
    KWObjectBase::AddObjectMember(globalObject, "keyframe", keyframe, 7);
    std::vector<KWObjectBase*> keys;
    // Written out of order and with a gap at channel 2, so neither the writing order nor the
    // number alone gives a key's place.
    for (int32_t channel : {3, 0, 1}) {
        auto* key = new CBoolTrackKey;
        key->channel = channel;
        keys.push_back(key);
    }
    EXPECT_EQ(Write(keyframe, "channels", Objects(keys)), "");
    // The keys of channels 0, 1 and 3 are the ones written second, third and first.
    EXPECT_EQ(ObjectsOf(Read(keyframe, "channels")), (std::vector<KWObjectBase*>{keys[1], keys[2], keys[0]}));
    // The index is a place in the ordered list, not a channel number: place 2 holds the key of
    // channel 3.
    EXPECT_EQ(Read(keyframe, "channels", 2).object, keys[0]);
    EXPECT_NE(Write(keyframe, "channels", Objects({keyframe})).find("Entry 0 in array passed to channels property is not an keyframe channel"),
        std::string::npos);
    EXPECT_EQ(keyframe->channels.count, 3);
    Write(keyframe, "stretch", RValue_Real(1));
    Write(keyframe, "frame", RValue_Real(12.5));
    EXPECT_TRUE(keyframe->stretch);
    EXPECT_EQ(Read(keyframe, "frame").real, 12.5);
}

TEST_F(TrackProperties, KeysStoreTheirValuesByClass)
{
    auto* colour = new CColorTrackKey;
    auto* real = new CRealTrackKey;
    auto* text = new CTextTrackKey;
    auto* message = new CMessageEventKey;
    // The casts give the list one element type. Each key is hung on the global object under a name
    // made from its own slot, so none replaces another.
    for (KWObjectBase* key : {static_cast<KWObjectBase*>(colour), static_cast<KWObjectBase*>(real),
             static_cast<KWObjectBase*>(text), static_cast<KWObjectBase*>(message)})
        KWObjectBase::AddObjectMember(globalObject, ("key" + std::to_string(key->tableSlot)).c_str(), key, 7);

    RefDynamicArrayOfRValue* red = NewArray(4);
    for (int32_t i = 0; i < 4; ++i) red->elements[i] = RValue_Real(i < 2 ? 1 : 0);
    Write(colour, "colour", ArrayValue(red));
    // The array runs alpha, red, green, blue, while the stored number has red in its lowest byte,
    // unlike the number written to a node's "coloradd".
    EXPECT_EQ(colour->colour, 0xFF0000FFu) << "opaque red";
    RefDynamicArrayOfRValue* half = NewArray(4);
    // Gives 0.5, 1.5, -0.2, -0.2. The alpha is 0.5 * 255 = 127.5, cut to 127 or 0x7F; red stops at
    // 255 and the others at 0.
    for (int32_t i = 0; i < 4; ++i) half->elements[i] = RValue_Real(i == 0 ? 0.5 : i == 1 ? 1.5 : -0.2);
    Write(colour, "color", ArrayValue(half));
    EXPECT_EQ(colour->colour, 0x7F0000FFu) << "alpha 127 by truncation, components beyond 0..1 stop at the ends";
    // The alpha comes back from its byte as about 0.498, not as the 0.5 that was written.
    EXPECT_DOUBLE_EQ(Read(colour, "colour", 0).real, 127 / 255.0);
    EXPECT_NE(ErrorsOf([&] { Read(colour, "color", 4); }).find("trying to access index 4 from an array with 4 elements"),
        std::string::npos);
    EXPECT_NE(Write(colour, "colour", Objects({colour})).find("Invalid array passed to color property"), std::string::npos);
    // As a number this is 4278255360, above the int32 limit of 2147483647, so a conversion through
    // int32 could lose the top byte.
    Write(colour, "colour", RValue_Real(double(0xFF00FF00u)));
    EXPECT_EQ(colour->colour, 0xFF00FF00u) << "a number past the int32 range keeps its alpha byte";

    CAnimCurve* curve = CAnimCurveManager::CreateCurve();
    EXPECT_EQ(Write(real, "curve", ObjectValue(curve)), "");
    EXPECT_EQ(Read(real, "curve").object, curve);
    // A number is no curve; the message is all that the refused write gives.
    EXPECT_NE(Write(real, "curve", RValue_Real(9)).find("Invalid curve passed to curve property of keyframe channel"),
        std::string::npos);
    Write(real, "value", RValue_Real(2.5));
    EXPECT_EQ(Read(real, "curve").real, -1) << "a written value drops the curve";
    EXPECT_EQ(real->value, 2.5f);

    // Horizontal alignment sits in the low byte and vertical in the next one: 1 + 2 * 256 = 0x201.
    // Writing one must leave the other alone.
    text->alignment = 1;
    Write(text, "alignmentV", RValue_Real(2));
    EXPECT_EQ(text->alignment, 0x201);
    EXPECT_EQ(Read(text, "alignmentH").real, 1);
    EXPECT_EQ(Read(text, "alignmentV").real, 2);

    RefDynamicArrayOfRValue* events = NewArray(2);
    for (int32_t i = 0; i < 2; ++i) RValueSetString(&events->elements[i], i == 0 ? "door_open" : "alarm");
    EXPECT_EQ(Write(message, "events", ArrayValue(events)), "");
    // ASSERT, because the next line reads the second event and must not run with fewer.
    ASSERT_EQ(message->eventCount, 2);
    EXPECT_STREQ(message->events[1], "alarm");
    EXPECT_NE(ErrorsOf([&] { Read(message, "events", 5); }).find("Trying to access entry 5 in an array with 2 elements"),
        std::string::npos);
    EXPECT_NE(Write(message, "events", Objects({message})).find("Entry 0 in array passed to events property is not a string"),
        std::string::npos);
    // The refused array had one entry, so a count of 2 shows that the old events are still in
    // place.
    EXPECT_EQ(message->eventCount, 2);
}

TEST_F(TrackProperties, ASequenceKeyNamesOnlyTableSequences)
{
    auto* key = new CSequenceTrackKey;
    KWObjectBase::AddObjectMember(globalObject, "key", key, 7);
    CSequence* loose = new CSequence;
    // Accepted without a message, yet the key stores -1, because it refers to sequences by their
    // table index.
    EXPECT_EQ(Write(key, "sequence", ObjectValue(loose)), "");
    EXPECT_EQ(key->sequence, -1) << "a sequence outside the table names none";
    EXPECT_EQ(Read(key, "sequence").real, -1);
    // A number that names no sequence is refused with a message, unlike the loose sequence object
    // above.
    EXPECT_NE(Write(key, "sequence", RValue_Real(0)).find("Invalid sequence passed to sequence property of keyframe channel"),
        std::string::npos);
    // This fixture's TearDown knows nothing of the sequence, so the test itself has to let it go.
    loose->Unroot();
}

}  // namespace
