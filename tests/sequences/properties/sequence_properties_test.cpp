// The script properties of sequences, keyframe stores, curves, channels and points: what reads
// give, what writes store or refuse, and the messages of misuse.
#include "core/text/shared_text.h"
#include "sequences/curves/anim_curve.h"
#include "sequences/curves/anim_curve_table.h"
#include "sequences/model/sequence_tracks.h"
#include "sequences/playback/sequence_manager.h"

#include "property_test_support.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

// Writes properties of sequences, keyframe stores and animation curves as a script would, then
// checks what reads give back and which message a refused write prints. The fixture's sequence
// serves the sequence and keyframe tests, while the curve test makes its curve through the
// manager, which the base fixture empties. Refused writes are followed by a look at the old value
// or count, which has to be unchanged. The sequence is unrooted before the base TearDown, so that
// the collector no longer has to keep it.
class SequenceProperties : public SequencePropertyTest {
protected:
    void TearDown() override
    {
        sequence->Unroot();
        SequencePropertyTest::TearDown();
    }

    CSequence* sequence = new CSequence;
};

TEST_F(SequenceProperties, SequenceFieldsTakeWhatTheyMayHold)
{
    struct Case {
        const char* property;
        RValue written;
        double read;
        const char* console;  // empty: nothing printed
    };
    // The rows run in order on one sequence, so a refused row reads what the row before it left: 3
    // is refused and the 2 from 2.7 stays.
    const Case cases[] = {
        {"loopmode", RValue_Real(2.7), 2, ""},
        {"loopmode", RValue_Real(3), 2, "Trying to set loopmode property of sequence to out-of-bounds value 3.000000"},
        {"loopmode", RValue_Real(-0.5), 0, ""},
        {"loopmode", RValue_Real(3e9), 0, "out-of-bounds value 3000000000.000000"},
        {"playbackSpeedType", RValue_Real(2), 0, "Trying to set playbackSpeedType property of sequence to out-of-bounds value 2.000000"},
        {"playbackSpeed", RValue_Real(12.5), 12.5, ""},
        {"length", RValue_Real(-5), 0, ""},
        {"length", RValue_Real(NAN), 0, ""},
        {"length", RValue_Real(90), 90, ""},
        {"volume", RValue_Real(-1), 0, ""},
        {"xorigin", RValue_Real(-3.5), -3.5, ""},
        {"yorigin", RValue_Real(7), 7, ""},
    };
    for (const Case& c : cases) {
        const std::string printed = Write(sequence, c.property, c.written);
        // An empty text is found in any string, so silent rows pass here and the check below
        // demands that nothing was printed.
        EXPECT_EQ(printed.find(c.console) != std::string::npos, true) << c.property << ": " << printed;
        if (*c.console == '\0') {
            EXPECT_EQ(printed, "") << c.property;
        }
        EXPECT_EQ(Read(sequence, c.property).real, c.read) << c.property;
    }
    // "name" holds a single value, so even index 0 is refused.
    EXPECT_NE(Write(sequence, "name", RValue_Real(1), 0).find("trying to index a property which is not an array"),
        std::string::npos);
    EXPECT_EQ(sequence->name, nullptr) << "the refused write changed nothing";
    RValue name = Undefined();
    RValueSetString(&name, "seq_intro");
    Write(sequence, "name", name);
    // Freed before the name is compared, so the sequence must not depend on the test's own string
    // value.
    RValueFree(&name);
    EXPECT_STREQ(sequence->name, "seq_intro");
}

TEST_F(SequenceProperties, TracksReadBackReversedAndARepeatedTrackIsRefused)
{
    CSequenceBaseTrack* tracks[3] = {Track_Create(TrackType_Graphic), Track_Create(TrackType_Real),
        Track_Create(TrackType_Group)};
    EXPECT_EQ(Write(sequence, "tracks", Objects({tracks[0], tracks[1], tracks[2]})), "");
    // Reads run from the last written track to the first, unlike the sub-tracks of a group, which
    // keep their order.
    EXPECT_EQ(ObjectsOf(Read(sequence, "tracks")), (std::vector<KWObjectBase*>{tracks[2], tracks[1], tracks[0]}));
    // The index follows the reversed order too: 2 gives the track written first.
    EXPECT_EQ(Read(sequence, "tracks", 2).object, tracks[0]);
    EXPECT_NE(ErrorsOf([&] { Read(sequence, "tracks", 3); }).find("trying to access index 3 from an array with 3 elements"),
        std::string::npos);

    struct Refusal {
        RValue written;
        int32_t index;
        const char* message;
    };
    // Entries are counted from 0, so the repeated track is entry 2 and the sequence among the
    // tracks is entry 1. The last row holds a valid track and is refused for its index alone.
    const Refusal refusals[] = {
        {Objects({tracks[0], tracks[1], tracks[0]}), ArrayIndex_None, "Entry 2 in array passed to tracks property would make a cycle"},
        {Objects({tracks[0], sequence}), ArrayIndex_None, "Entry 1 in array passed to tracks property is not a track"},
        {Objects({tracks[0]}), 0, "Can't currently set an individual element of the tracks property"},
    };
    for (const Refusal& r : refusals) EXPECT_NE(Write(sequence, "tracks", r.written, r.index).find(r.message), std::string::npos) << r.message;
    EXPECT_EQ(ObjectsOf(Read(sequence, "tracks")), (std::vector<KWObjectBase*>{tracks[2], tracks[1], tracks[0]}))
        << "refused writes leave the list as it was";
    CollectFully();
    EXPECT_EQ(Read(sequence, "tracks", 0).object, tracks[2]) << "the sequence keeps its tracks alive";
}

TEST_F(SequenceProperties, KeyframeListsAreStoredAsWrittenInAnyOrder)
{
    CKeyFrameStore* store = sequence->momentKeyframes;
    std::vector<KWObjectBase*> keyframes;
    // The later frame is stored first, so a store that sorted its list would fail the comparison
    // below.
    for (float frame : {10.0f, 0.0f}) {
        auto* keyframe = new Keyframe(TrackKeyClass::MomentEvent);
        keyframe->frame = frame;
        keyframe->length = 1;
        keyframes.push_back(keyframe);
    }
    EXPECT_EQ(Write(sequence, "momentKeyframes", Objects(keyframes)), "");
    // Read from the store fetched before the write, which shows that the sequence's property fills
    // its existing store.
    EXPECT_EQ(ObjectsOf(Read(store, "keyframes")), keyframes);
    EXPECT_EQ(Read(store, "keyframes", 1).object, keyframes[1]);
    // Frame 0.5 lies in the keyframe from 0 to 1, stored second, so the search has to cope with a
    // list out of order.
    EXPECT_EQ(store->FindKeyframeAt(0.5f, 20), 1);
    EXPECT_EQ(ObjectsOf(Read(sequence, "messageEventKeyframes")), std::vector<KWObjectBase*>{});
    EXPECT_NE(Write(store, "keyframes", Objects({keyframes[0], sequence})).find("Invalid value found in keyframe array passed to keyframes property"),
        std::string::npos);
    // Even an empty array is refused when an index comes with it, and must not empty the list.
    EXPECT_NE(Write(store, "keyframes", Objects({}), 0).find("Can't currently set an individual element of the keyframes property"),
        std::string::npos);
    EXPECT_EQ(store->GetCount(), 2);
}

TEST_F(SequenceProperties, CurveWritesMoveTheStampsTheirSamplesDependOn)
{
    CAnimCurve* curve = CAnimCurveManager::CreateCurve();
    auto* channel = new CAnimCurveChannel;
    CCurvePoint* points[2] = {new CCurvePoint, new CCurvePoint};
    EXPECT_EQ(Write(curve, "channels", Objects({channel})), "");
    EXPECT_EQ(Write(channel, "points", Objects({points[0], points[1]})), "");
    EXPECT_EQ(Write(points[1], "posx", RValue_Real(1)), "");
    EXPECT_EQ(Write(points[1], "value", RValue_Real(10)), "");
    // Halfway between the points at 0 and 1, whose values are 0 and 10.
    EXPECT_FLOAT_EQ(channel->Evaluate(0.5f), 5);
    EXPECT_EQ(Read(channel, "iterations").real, 16);
    // Taken after the setup writes, so only the change of type can make HasChangedSince true.
    const int64_t seen = curve->modifiedStamp;
    // The write goes to the channel, yet the curve's stamp has to move as well.
    Write(channel, "type", RValue_Real(2));
    EXPECT_EQ(channel->sampleCount, 0) << "the next evaluation samples again";
    EXPECT_TRUE(curve->HasChangedSince(seen));
    EXPECT_FLOAT_EQ(channel->Evaluate(0.5f), 5);
    // One segment at 16 iterations gives 2 * 16 + 1 = 33 samples; with 4 iterations below it is 2
    // * 4 + 1 = 9.
    EXPECT_EQ(channel->sampleCount, 33);
    Write(channel, "iterations", RValue_Real(4));
    // The result is not needed: samples are made during an evaluation, and the count is read after
    // it.
    channel->Evaluate(0.5f);
    EXPECT_EQ(channel->sampleCount, 9);

    RValue name = Read(curve, "name");
    EXPECT_STREQ(RValueStringText(&name), "") << "a curve without a name reads an empty string";
    RValueFree(&name);
    EXPECT_EQ(Read(curve, "channels", 0).object, channel);
    EXPECT_EQ(Read(channel, "points", 1).object, points[1]);
    const std::pair<KWObjectBase*, const char*> outOfRange[] = {{curve, "channels"}, {channel, "points"}};
    for (auto [object, property] : outOfRange)
        EXPECT_NE(ErrorsOf([&] { Read(object, property, 5); }).find("Trying to access entry 5 in an array with"),
            std::string::npos) << property;
    // A point offered as a channel, and below a channel offered as a point: both are objects, so
    // the check has to look at their class.
    EXPECT_NE(Write(curve, "channels", Objects({points[0]})).find("Entry 0 in array passed to channels property is not an animation curve channel"),
        std::string::npos);
    EXPECT_NE(Write(channel, "points", Objects({channel})).find("Entry 0 in array passed to points property is not a point"),
        std::string::npos);
    // The refused arrays had one entry each; the point count of 2 shows that the old list was not
    // replaced.
    EXPECT_EQ(curve->channelCount, 1);
    EXPECT_EQ(channel->pointCount, 2);
}

}  // namespace
