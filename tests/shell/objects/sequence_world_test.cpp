// A playing sequence among real instances: its instance track makes, poses and lets go of an
// instance of a builder-made object, and its message keys reach the instances' broadcast-message
// events with their own event_data map.
#include "shell/objects/object_test_support.h"

#include "core/gc/garbage_collector.h"
#include "core/text/shared_text.h"
#include "sequences/model/eval_node.h"
#include "sequences/model/sequence_tracks.h"
#include "sequences/playback/sequence_events.h"
#include "sequences/playback/sequence_manager.h"
#include "sequences/playback/sequence_test_builders.h"
#include "core/data_image/game_header.h"
#include "sequences/playback/sequence_frame.h"
#include "shell/events/event_passes.h"
#include "shell/frame/tick.h"
#include "sprites/table/sprite.h"
#include "shell/frame/game_speed_timer.h"
#include "stdlib/containers/ds_map.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Plays hand-built sequences against real instances, one Step or animation advance at a time, and
// watches what reaches those instances. Two tests drive a sequence element through
// SequenceElementView: NewSequence registers the sequence, the manager creates a playing instance,
// and the view is pointed at its id before the first Step. The third drives a sprite's own
// sequence through an instance's animation. Messages are observed by handlers that read the
// event_data map while the broadcast event runs. Instances made by a track are remembered by id so
// that teardown can free them.
constexpr int32_t SequenceThing = 0;

class SequenceWorld : public ObjectTest {
protected:
    void SetUp() override
    {
        ObjectTest::SetUp();
        CurrentRoom = &room;
        GameSpeed.SetFPS(60);
    }

    // Playing sequences are cleared before the table they index is emptied and its sequences are
    // unrooted. The base teardown comes after the instance loop because it empties the id map and
    // the room's active list, which that loop still needs.
    void TearDown() override
    {
        CSequenceManager::Clear();
        Sequences = {};
        for (CSequence* sequence : table) sequence->Unroot();
        // Ids are kept instead of pointers because a sequence may already have destroyed what it
        // made. The base fixture does not know these instances and would not free them.
        for (int32_t id : made) {
            if (CInstance* instance = Instance_FindById(id)) {
                room.RemoveInstance(instance, true);
                instance->Free(false);
            }
        }
        GameSpeed = {};
        ObjectTest::TearDown();
        TrackTable_Reset();
    }

    CSequence* NewSequence(float length, int32_t loopMode)
    {
        auto* sequence = new CSequence;
        sequence->length = length;
        sequence->loopMode = loopMode;
        sequence->playbackSpeed = 60;
        // The index is the sequence's position in the table, so it is taken before the append.
        sequence->index = int32_t(table.size());
        table.push_back(sequence);
        // Appending can move the vector's storage, so the global view is pointed at it again after
        // each new sequence.
        Sequences = {table.data(), int32_t(table.size())};
        return sequence;
    }

    template <typename Key>
    static void AddKey(CKeyFrameStore* store, float frame, float length, Key* key)
    {
        TestSequence_AddKey(store, frame, length, key);
    }

    // An instance track of the object with a position sub-track at (x, y).
    static CSequenceBaseTrack* InstanceTrack(int32_t object, float x, float y)
    {
        CSequenceBaseTrack* track = Track_Create(TrackType_Instance);
        auto* key = new CInstanceTrackKey;
        key->objectIndex = object;
        AddKey(track->GetKeyframeStore(), 0, 60, key);
        auto* position = static_cast<CSequenceParameterTrack*>(Track_Create(TrackType_Real));
        position->subType = 14;
        KeyChannelMap channels{};
        // One keyframe carries both coordinates, with x in channel 0 and y in channel 1.
        channels.Init(2);
        for (int32_t channel = 0; channel < 2; ++channel) {
            auto* value = new CRealTrackKey;
            value->channel = channel;
            value->value = channel == 0 ? x : y;
            channels.Insert(channel, value);
        }
        position->GetKeyframeStore()->AddKeyframe(0, 60, false, false, channels);
        // The sub-track is linked in both directions, and the collector is told of the new
        // reference once the pointer is stored.
        position->parent = track;
        track->firstChild = position;
        GcWriteBarrier(track, position);
        return track;
    }

    // Events left from the previous step are cleared first, then the element advances and gathers
    // new ones, and these are posted last. Posting before the update would deliver nothing from
    // this step. The view's instanceId must be set by the caller.
    void Step()
    {
        view.dirty = &dirty;
        Sequence_ClearElementEvents();
        CSequenceManager::UpdateElement(view, false);
        Sequence_PostMessageEvents(nullptr);
    }

    // The instance the element's one instance track drives; null when none.
    CInstance* Driven(CSequenceInstance* instance)
    {
        // The last entry visited decides the result, which is why this suits an element with a
        // single instance track. Each id found is recorded once for teardown.
        CInstance* found = nullptr;
        instance->trackInstances.ForEach([&](SequenceTrackInstance& entry) {
            found = Instance_FindById(entry.instanceId);
            if (found != nullptr && std::find(made.begin(), made.end(), entry.instanceId) == made.end())
                made.push_back(entry.instanceId);
        });
        return found;
    }

    std::vector<CSequence*> table;
    std::vector<int32_t> made;
    SequenceElementView view;
    int32_t dirty = 0;
};

TEST_F(SequenceWorld, AnInstanceTrackMakesPosesAndReleasesItsInstance)
{
    LoadObjects({Object{.name = "thing"}});
    CSequence* sequence = NewSequence(3, 0);
    CSequenceBaseTrack* track = InstanceTrack(SequenceThing, 100, 50);
    sequence->firstTrack = track;
    GcWriteBarrier(sequence, track);
    CSequenceInstance* playing = CSequenceManager::CreateInstance();
    playing->sequenceIndex = sequence->index;
    view.instanceId = playing->id;

    Step();
    CInstance* instance = Driven(playing);
    ASSERT_NE(instance, nullptr);
    // From here on this name hides the member function Driven, so the lookup has to come before
    // it. Comparing the masked flags with the whole mask requires both bits, not just one.
    constexpr uint32_t Driven = InstanceFlag_InSequence | InstanceFlag_SequenceControlled;
    EXPECT_EQ(instance->flags & Driven, Driven);
    EXPECT_EQ(instance->sequenceInstance, playing);
    EXPECT_EQ(instance->x, 100);
    EXPECT_EQ(instance->y, 50);
    EXPECT_EQ(playing->rootNode->instanceId, instance->id);

    // With the first Step this makes three, which is the whole length of the sequence, and it does
    // not loop.
    Step();
    Step();
    EXPECT_TRUE(playing->finished);
    EXPECT_EQ(instance->flags & Driven, 0u) << "a finished sequence lets its instances go";
    EXPECT_EQ(instance->sequenceInstance, nullptr);

    // The id is copied while the instance is known to exist, since freeing the sequence may take
    // the instance with it.
    const int32_t id = instance->id;
    CSequenceManager::FreeInstance(playing);
    CInstance* after = Instance_FindById(id);
    EXPECT_TRUE(after == nullptr || (after->flags & InstanceFlag_Destroyed)) << "the sequence destroys what it made";
}

TEST_F(SequenceWorld, MessagesReachTheBroadcastEventWithTheirOwnMap)
{
    LoadObjects({Object{.name = "thing", .events = {ObjectEvent{.type = 7, .subtype = 76, .codeIndex = 1}}}});
    std::vector<std::string> heard;
    // The map exists for the handler through EventDataMapId while the event runs, so the text is
    // copied out here. A failed ASSERT leaves just the handler, and the test body goes on.
    Handlers[1] = [&](CInstance*, CInstance*) {
        CDS_Map* map = DsMap_FromIndex(EventDataMapId);
        ASSERT_NE(map, nullptr);
        for (DsMapPair* pair = map->FindFirst(); pair != nullptr; pair = map->FindNext(&pair->key)) {
            if (std::strcmp(RValueStringText(&pair->key), "message") == 0) heard.push_back(RValueStringText(&pair->value));
        }
    };
    Make(SequenceThing);
    ObjectLists_Rebuild();
    CSequence* sequence = NewSequence(60, 1);
    auto* key = new CMessageEventKey;
    // The array and its strings come from the memory manager and are handed to the key, and the
    // test does not free them afterwards.
    auto** texts = static_cast<char**>(MemoryManager_Alloc(sizeof(char*) * 2, __FILE__, __LINE__, true));
    texts[0] = MemoryManager_StrDup("one");
    texts[1] = MemoryManager_StrDup("two");
    key->SetEvents(texts, 2);
    AddKey(sequence->messageEventKeyframes, 1, 0, key);
    CSequenceInstance* playing = CSequenceManager::CreateInstance();
    playing->sequenceIndex = sequence->index;
    // Starting between frames makes the first step cross the key: the head goes from 0.5 to 1.5
    // and passes frame 1.
    playing->headPosition = 0.5f;
    view.instanceId = playing->id;
    Step();
    // One key with two texts gives two events, in the order of the texts.
    EXPECT_EQ(heard, (std::vector<std::string>{"one", "two"}));
    EXPECT_EQ(EventDataMapId, -1);
}

// An instance whose sprite carries its own sequence animates through the sequence's frames; the
// message keys its frame passes reach the broadcast event after the step, as sprite events naming
// the instance.
TEST_F(SequenceWorld, AnInstanceAnimatingASpriteSequenceSendsItsMessages)
{
    LoadObjects({Object{.name = "thing", .events = {ObjectEvent{.type = 7, .subtype = 76, .codeIndex = 1}}}});
    struct Heard {
        std::string type, message;
        double id;
        bool operator==(const Heard&) const = default;
    };
    std::vector<Heard> heard;
    Handlers[1] = [&](CInstance*, CInstance*) {
        CDS_Map* map = DsMap_FromIndex(EventDataMapId);
        ASSERT_NE(map, nullptr);
        // Value-initialised, so an entry missing from the map shows up as an empty text or a zero
        // id and fails the comparison.
        Heard entry{};
        for (DsMapPair* pair = map->FindFirst(); pair != nullptr; pair = map->FindNext(&pair->key)) {
            const char* key = RValueStringText(&pair->key);
            if (std::strcmp(key, "event_type") == 0) entry.type = RValueStringText(&pair->value);
            if (std::strcmp(key, "message") == 0) entry.message = RValueStringText(&pair->value);
            if (std::strcmp(key, "element_id") == 0) entry.id = pair->value.real;
        }
        heard.push_back(entry);
    };
    const bool wasNewRuntime = NewRuntime;
    NewRuntime = true;
    const int32_t spriteIndex = TestSequence_SpriteWithOwnSequence(4, 60);
    TestSequence_AddMessage(Sprite_GetByIndex(spriteIndex)->sequence, 2, {"step"});

    CInstance* thing = Make(SequenceThing);
    ObjectLists_Rebuild();
    thing->spriteIndex = spriteIndex;
    thing->imageIndex = 0;
    thing->imageSpeed = 1;
    // Eight advances at speed 1 go twice round the four frames. The events are posted after each
    // advance, so the key on frame 2 is heard twice.
    for (int32_t frame = 0; frame < 8; ++frame) {
        Update_AdvanceAnimation(thing);
        Sequences_PostFrameEvents();
    }
    const Heard expected{"sprite event", "step", double(thing->id)};
    EXPECT_EQ(heard, (std::vector<Heard>{expected, expected})) << "frame 2 passed once per loop";

    heard.clear();
    // Speed 0 with the image placed right on the key checks that a message needs movement across
    // the frame, not mere presence on it.
    thing->imageSpeed = 0;
    thing->imageIndex = 2;
    for (int32_t frame = 0; frame < 3; ++frame) {
        Update_AdvanceAnimation(thing);
        Sequences_PostFrameEvents();
    }
    EXPECT_TRUE(heard.empty()) << "a frame standing on the key passes it no more";
    NewRuntime = wasNewRuntime;
}

}  // namespace
