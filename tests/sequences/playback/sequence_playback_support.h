// Sequences made in memory and played element by element, with the game speed set by hand.
#pragma once

#include "core/gc/collector_test_support.h"
#include "core/text/shared_text.h"
#include "sequences/curves/anim_curve_table.h"
#include "sequences/model/eval_node.h"
#include "sequences/model/sequence_tracks.h"
#include "sequences/playback/sequence_events.h"
#include "sequences/playback/sequence_manager.h"
#include "sequences/playback/sequence_test_builders.h"
#include "shell/events/event_passes.h"
#include "shell/frame/game_speed_timer.h"
#include "stdlib/containers/ds_map.h"

#include <cstring>
#include <string>
#include <vector>

// Fixture for playing one element at a time. NewSequence registers a sequence, the Add helpers
// fill it, Play starts an instance and points the shared view at it, and each Step then updates
// that instance and records its messages. Playing a second instance moves the view, so the earlier
// one stands still from then on.
class SequencePlayback : public CollectorTest {
protected:
    void SetUp() override
    {
        CollectorTest::SetUp();
        // At 60 frames per second the default sequence speed of 60 moves the head exactly one
        // frame per Step.
        GameSpeed.SetFPS(60);
    }

    void TearDown() override
    {
        CSequenceManager::Clear();
        // Sequences borrows the storage of `table`, so it is emptied before that vector is
        // cleared.
        Sequences = {};
        // Each sequence stays rooted until here; without its root the collector may free it.
        for (CSequence* sequence : table) sequence->Unroot();
        table.clear();
        CAnimCurveManager::FreeAll();
        GameSpeed = {};
        CollectorTest::TearDown();
        TrackTable_Reset();
    }

    CSequence* NewSequence(float length, int32_t loopMode, float speed = 60, int32_t speedType = 0)
    {
        auto* sequence = new CSequence;
        sequence->length = length;
        sequence->loopMode = loopMode;
        sequence->playbackSpeed = speed;
        sequence->playbackSpeedType = speedType;
        // Read before the push, so it equals the slot the sequence is about to take. Play and
        // nested sequence keys refer to the sequence by this number.
        sequence->index = int32_t(table.size());
        table.push_back(sequence);
        // Set again after each push, because a growing vector may move its storage and leave the
        // old pointer dangling.
        Sequences = {table.data(), int32_t(table.size())};
        return sequence;
    }

    // Puts the track in front of the sequence's (or parent track's) list, as a reader does.
    static void AddTrack(CSequence* sequence, CSequenceBaseTrack* track)
    {
        track->next = sequence->firstTrack;
        sequence->firstTrack = track;
        // Tells the collector about a reference written straight into an existing object; a track
        // reachable only this way could otherwise be missed.
        GcWriteBarrier(sequence, track);
    }

    // Prepends as well, so children end up in the reverse of the order they were added. The
    // child's own `next` is overwritten, so it must not already be in a list.
    static void AddChild(CSequenceBaseTrack* parent, CSequenceBaseTrack* child)
    {
        child->next = parent->firstChild;
        child->parent = parent;
        parent->firstChild = child;
        GcWriteBarrier(parent, child);
    }

    // A real parameter track of that id with one key per frame, each key holding one value per
    // channel.
    static CSequenceBaseTrack* RealTrack(int32_t parameter, const std::vector<std::pair<float, std::vector<float>>>& keys,
        int32_t interpolation = 1)
    {
        auto* track = static_cast<CSequenceParameterTrack*>(Track_Create(TrackType_Real));
        track->subType = parameter;
        track->interpolation = interpolation;
        for (const auto& [frame, values] : keys) {
            KeyChannelMap channels{};
            channels.Init(2);
            // The position in the list is the channel: {10, 20} puts 10 in channel 0 and 20 in
            // channel 1.
            for (int32_t channel = 0; channel < int32_t(values.size()); ++channel) {
                auto* key = new CRealTrackKey;
                key->channel = channel;
                key->value = values[size_t(channel)];
                channels.Insert(channel, key);
            }
            // Keys are one frame long, yet their value holds afterwards: tests read a single key
            // at frame 0 at much later heads.
            track->GetKeyframeStore()->AddKeyframe(frame, 1, false, false, channels);
        }
        return track;
    }

    template <typename Key>
    static void AddKey(CKeyFrameStore* store, float frame, float length, Key* key, bool stretch = false)
    {
        TestSequence_AddKey(store, frame, length, key, stretch);
    }

    static void AddMessage(CSequence* sequence, float frame, const std::vector<std::string>& texts)
    {
        TestSequence_AddMessage(sequence, frame, texts);
    }

    // The head is placed without marking the instance as started, so the first Step still counts
    // as its first update.
    CSequenceInstance* Play(CSequence* sequence, float head = 0)
    {
        CSequenceInstance* instance = CSequenceManager::CreateInstance();
        instance->sequenceIndex = sequence->index;
        instance->headPosition = head;
        view.instanceId = instance->id;
        return instance;
    }

    // One room pass over the one element; the messages it delivers are recorded.
    void Step(bool drawPass = false)
    {
        view.dirty = &dirty;
        // Cleared before the update and posted after it, so a Step delivers just the crossings of
        // its own update.
        Sequence_ClearElementEvents();
        CSequenceManager::UpdateElement(view, drawPass);
        Sequence_PostMessageEvents(Record);
    }

    // Runs while a message is being broadcast, the time when EventDataMapId names the map with its
    // data. Text and type are pushed together, so equal indices in the two lists belong to one
    // message.
    static void Record(int32_t, int32_t)
    {
        CDS_Map* map = DsMap_FromIndex(EventDataMapId);
        ASSERT_NE(map, nullptr);
        std::string message, type;
        for (DsMapPair* pair = map->FindFirst(); pair != nullptr; pair = map->FindNext(&pair->key)) {
            const char* key = RValueStringText(&pair->key);
            if (key != nullptr && std::strcmp(key, "message") == 0) message = RValueStringText(&pair->value);
            if (key != nullptr && std::strcmp(key, "event_type") == 0) type = RValueStringText(&pair->value);
        }
        delivered.push_back(message);
        types.push_back(type);
    }

    std::vector<CSequence*> table;
    SequenceElementView view;
    int32_t dirty = 0;
    // Static because Record is passed as a plain function. Setup and teardown leave both lists
    // alone, so tests clear them before the steps they measure.
    static inline std::vector<std::string> delivered;
    static inline std::vector<std::string> types;
};
