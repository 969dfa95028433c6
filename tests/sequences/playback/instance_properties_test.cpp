// The script properties of a running sequence instance: what reads give, what writes keep or
// refuse, and the maps of the event being delivered.
#include "core/arrays/array_value.h"
#include "core/methods/property_accessor.h"
#include "sequences/playback/sequence_playback_support.h"
#include "shell/events/event_passes.h"

#include "error_capture.h"

#include <cmath>
#include <string>

namespace {

// Reads and writes a playing instance's properties through their accessors, as a script would, and
// compares the outcome with the native fields. Accessor finds the property's object on the
// prototype, Read and Write hand it to PropertyAccessor_Get and PropertyAccessor_Set, and Write
// returns the error text that was printed. Peek runs as the message callback and leaves what it
// saw in static fields, which the test compares after delivery.
class SequenceInstanceProperties : public SequencePlayback {
protected:
    static KWObjectBase* Accessor(KWObjectBase* object, const char* property)
    {
        RValue* member = object->prototype != nullptr ? object->prototype->FindMemberByName(property) : nullptr;
        EXPECT_NE(member, nullptr) << property;
        return member != nullptr ? member->object : nullptr;
    }

    static RValue Read(KWObjectBase* object, const char* property, int32_t index = ArrayIndex_None)
    {
        RValue result = Undefined();
        PropertyAccessor_Get(&result, Accessor(object, property), object, index);
        return result;
    }

    static std::string Write(KWObjectBase* object, const char* property, RValue value)
    {
        // A number that is clamped or ignored is no error and also gives an empty string, so a
        // test has to read the property back to learn what was kept.
        return ErrorsOf([&] { PropertyAccessor_Set(Accessor(object, property), object, &value, ArrayIndex_None); });
    }

    // Being static, it reaches the instance only through peeked, which must be set before the
    // events are posted.
    static void Peek(int32_t, int32_t)
    {
        seenDuringDelivery = Read(peeked, "event_data").real;
        seenEventData = EventDataMapId;
    }

    static inline CSequenceInstance* peeked = nullptr;
    // -2 is neither a map id nor the -1 read outside a delivery, so it shows when Peek never ran.
    static inline double seenDuringDelivery = -2;
    static inline int32_t seenEventData = -2;
};

TEST_F(SequenceInstanceProperties, PlaybackFieldsKeepWhatTheyMayHold)
{
    CSequence* sequence = NewSequence(60, 0);
    CSequenceInstance* instance = Play(sequence, 10);
    EXPECT_STREQ(instance->className, "SequenceInstance");
    struct Case {
        const char* property;
        double written;
        double read;
    };
    // The rows run in order on one instance, and some lean on earlier ones: direction 0 reads -1
    // because -0.25 was written before it, and the last head position, 12.5, is checked after the
    // loop. The head is held between 0 and the sequence's length of 60, direction keeps only its
    // sign, and volume stops at 0 while speedScale may go negative.
    const Case cases[] = {
        {"headPosition", 90, 60},
        {"headPosition", -5, 0},
        {"headPosition", NAN, 0},
        {"headPosition", 12.5, 12.5},
        {"headDirection", 3, 1},
        {"headDirection", -0.25, -1},
        {"headDirection", 0, -1},  // zero changes nothing
        {"speedScale", -2, -2},
        {"volume", -1, 0},
        {"volume", NAN, 0},
        {"volume", 0.5, 0.5},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Write(instance, c.property, RValue_Real(c.written)), "") << c.property;
        EXPECT_EQ(Read(instance, c.property).real, c.read) << c.property << " after " << c.written;
    }
    // The previous position moves along with the written one, which leaves no span between them
    // for an update to find keys in.
    EXPECT_EQ(instance->previousHeadPosition, 12.5f) << "a written head crosses no keys";
    instance->finished = true;
    Write(instance, "headPosition", RValue_Real(3));
    EXPECT_TRUE(instance->finished) << "writing the head does not restart a finished sequence";
}

TEST_F(SequenceInstanceProperties, StateReadsAsBooleansAndIndexingIsRefused)
{
    CSequenceInstance* instance = Play(NewSequence(60, 1));
    instance->Pause();
    const RValue paused = Read(instance, "paused");
    EXPECT_EQ(RValueKind(&paused), ValueKind_Bool);
    EXPECT_EQ(paused.real, 1);
    EXPECT_EQ(Read(instance, "finished").real, 0);
    for (const char* property : {"headPosition", "sequence", "activeTracks", "event_data", "elementID"}) {
        // Index 0 is refused like an index into a plain value; an ordinary read passes
        // ArrayIndex_None instead.
        const std::string printed = ErrorsOf([&] { Read(instance, property, 0); });
        EXPECT_TRUE(Mentions(printed, "trying to index a property which is not an array")) << property;
    }
}

TEST_F(SequenceInstanceProperties, TheSequenceIsReadAsItsStructAndRefusedWhenNoneIsNamed)
{
    CSequence* first = NewSequence(60, 0);
    CSequence* second = NewSequence(30, 1);
    CSequenceInstance* instance = Play(first);
    EXPECT_EQ(Read(instance, "sequence").object, first);

    struct Refusal {
        RValue written;
        const char* console;
    };
    // An object of another kind, a null object, a number past the two sequences and a negative
    // number. After each refusal the instance must still be on its first sequence.
    const Refusal refusals[] = {
        {RValue{.object = Track_Create(TrackType_Real), .flags = 0, .kind = ValueKind_Object},
            "sequence property - specified object is not a sequence\n"},
        {RValue{.object = nullptr, .flags = 0, .kind = ValueKind_Object}, "sequence property - invalid sequence specified\n"},
        {RValue_Real(7), "sequence property - specified sequence does not exist\n"},
        {RValue_Real(-1), "sequence property - specified sequence does not exist\n"},
    };
    for (const Refusal& refusal : refusals) {
        EXPECT_EQ(Write(instance, "sequence", refusal.written), refusal.console);
        EXPECT_EQ(instance->sequenceIndex, first->index);
    }
    // An index and a sequence struct are both accepted, and both end up as a number in
    // sequenceIndex.
    EXPECT_EQ(Write(instance, "sequence", RValue_Real(second->index)), "");
    EXPECT_EQ(instance->sequenceIndex, second->index);
    EXPECT_EQ(Write(instance, "sequence", RValue{.object = first, .flags = 0, .kind = ValueKind_Object}), "");
    EXPECT_EQ(instance->sequenceIndex, first->index);

    // Set on the field itself, since the property refuses a number that names no sequence.
    instance->sequenceIndex = 5;
    EXPECT_EQ(Read(instance, "sequence").real, 5) << "an id naming no sequence reads as the number";
}

TEST_F(SequenceInstanceProperties, ActiveTracksAreTheTopLevelNodes)
{
    CSequence* sequence = NewSequence(60, 1);
    for (int32_t i = 0; i < 2; ++i) {
        CSequenceBaseTrack* track = Track_Create(TrackType_Graphic);
        AddKey(track->GetKeyframeStore(), 0, 60, new CGraphicTrackKey);
        AddTrack(sequence, track);
    }
    CSequenceInstance* instance = Play(sequence);
    // With no nodes the property is still an array, of length 0, and not undefined.
    const RValue none = Read(instance, "activeTracks");
    ASSERT_EQ(RValueKind(&none), ValueKind_Array);
    EXPECT_EQ(none.array->length, 0) << "nothing is evaluated before the first update";
    Step();
    const RValue nodes = Read(instance, "activeTracks");
    ASSERT_EQ(RValueKind(&nodes), ValueKind_Array);
    ASSERT_EQ(nodes.array->length, 2);
    // The array follows the sibling chain that starts at rootNode, so rootNode is itself the first
    // entry and not a parent above the others.
    EXPECT_EQ(nodes.array->elements[0].object, instance->rootNode);
    EXPECT_EQ(nodes.array->elements[1].object, instance->rootNode->nextSibling);
}

TEST_F(SequenceInstanceProperties, EventDataNamesTheMessageMapOnlyWhileItIsDelivered)
{
    CSequence* sequence = NewSequence(60, 0);
    AddMessage(sequence, 0.5f, {"go"});
    CSequenceInstance* instance = Play(sequence);
    peeked = instance;
    EXPECT_EQ(Read(instance, "event_data").real, -1);
    // The steps of an update are made by hand so that Peek can be given as the callback. Old
    // events are cleared first, the update takes the head over the message at 0.5, and posting
    // then delivers it.
    view.dirty = &dirty;
    Sequence_ClearElementEvents();
    CSequenceManager::UpdateElement(view, false);
    Sequence_PostMessageEvents(Peek);
    // At least 0 means that Peek ran and that a map existed at that moment; the read after
    // delivery is back to -1.
    EXPECT_GE(seenDuringDelivery, 0);
    EXPECT_EQ(seenDuringDelivery, seenEventData);
    EXPECT_EQ(Read(instance, "event_data").real, -1);

    AsyncEventMapId = 12;
    EXPECT_EQ(Read(instance, "async_load").real, 12);
    // async_load follows this global at each read. Setting it back to -1 also keeps the 12 from
    // reaching later tests.
    AsyncEventMapId = -1;
    EXPECT_EQ(Read(instance, "async_load").real, -1);
}

}  // namespace
