/*
 * Keeps two slot tables, the loaded sequences, which Sequences exposes, and the running instances
 * by id. Creating an entry fills the lowest free slot; freeing one empties its slot, trims the
 * count past trailing nulls and removes the collector root, which leaves the memory to the
 * collector. One recursive walk, ForEachKeyChannel, serves both CreateTrackInstances and
 * CreateAudioEmitters, which fill an instance's maps under the current track path. Pushes and pops
 * of that path must balance, or later lookups would miss their entries.
 */
#include "sequences/playback/sequence_manager.h"

#include "audio/engine/emitter.h"
#include "audio/engine/voice.h"
#include "core/consoles/console.h"
#include "core/gc/garbage_collector.h"
#include "core/memory/memory_manager.h"
#include "sequences/model/eval_node.h"
#include "sequences/model/script_classes.h"
#include "sequences/model/sequence_tracks.h"
#include "sequences/playback/sequence_world.h"

#include <cstring>

// A view that owns no memory. CreateSequence and FreeSequence set it again after changing the
// loaded table, because growth may move the slots and the count here is a copy.
SequenceTable Sequences;

namespace {

// Slot i holds the instance with id i, or null when free. Plain data, so that nothing of it runs at
// process exit.
struct InstanceTable {
    CSequenceInstance** slots = nullptr;
    // One past the highest slot in use, not the number of live instances: freed slots below it
    // stay as null holes.
    int32_t count = 0;
    int32_t capacity = 0;
};

InstanceTable instances;

// The sequences the data file made; Sequences names this table once it has any.
struct LoadedSequences {
    CSequence** slots = nullptr;
    int32_t count = 0;
    int32_t capacity = 0;
};

LoadedSequences loaded;

// The tables hold their sequences and instances as roots: when the collector lets the roots go,
// it empties them first, so that no slot points at what it frees next.
void EmptiedWithTheRoots()
{
    // The static is initialised once, so repeated calls register Clear a single time. The comma
    // expression only gives that initialisation a value.
    [[maybe_unused]] static const bool registered = (GcRegisterRootTable(CSequenceManager::Clear), true);
}

constexpr const char* EventMembers[] = {"event_create", "event_destroy", "event_clean_up", "event_step",
    "event_step_begin", "event_step_end", "event_async_system", "event_broadcast_message"};

}  // namespace

CSequence::CSequence()
{
    objectKind = ObjectKind_Sequence;
    // Rooted from construction, so the sequence survives with no script holding it until Unroot is
    // called.
    GcAddRoot(this);
    BecomeScriptClass(SequenceScriptClass_Sequence);
    messageEventKeyframes = new CKeyFrameStore(TrackKeyClass::MessageEvent);
    // The barrier follows the write to the field, so that the collector learns of a reference made
    // after it may have looked at this object.
    GcWriteBarrier(this, messageEventKeyframes);
    momentKeyframes = new CKeyFrameStore(TrackKeyClass::MomentEvent);
    GcWriteBarrier(this, momentKeyframes);
    functionMap.Init(128);
    for (const char* member : EventMembers) AddRealMember(this, member, -1, 7);
}

CSequence::~CSequence()
{
    // Only the map and the name are released here. The key frame stores and the tracks are
    // collector objects that Mark queues, so deleting them here would free them twice.
    functionMap.Free();
    SequenceText_Free(name);
}

bool CSequence::Mark(uint32_t* bitmap, int32_t bitCount)
{
    if (!KWObjectBase::Mark(bitmap, bitCount)) return false;
    GcQueueForMark(messageEventKeyframes, false);
    GcQueueForMark(momentKeyframes, false);
    // Each track marks the ones after it.
    GcQueueForMark(firstTrack, false);
    return true;
}

void CSequence::Unroot() { GcRemoveRoot(this); }

CSequenceInstance::CSequenceInstance()
{
    objectKind = ObjectKind_SequenceInstance;
    GcAddRoot(this);
    BecomeScriptClass(SequenceScriptClass_Instance);
}

// Only the maps' own storage: the voices, emitters and instances were let go on the main thread.
CSequenceInstance::~CSequenceInstance()
{
    // After PrepareFree this map has been freed once already, so Free has to accept an empty map.
    activeAudio.Free();
    trackInstances.Free();
}

bool CSequenceInstance::Mark(uint32_t* bitmap, int32_t bitCount)
{
    if (!KWObjectBase::Mark(bitmap, bitCount)) return false;
    // The asset is held by index, so what stays alive is whatever the table has in that slot at
    // marking time; an index outside the table gives null.
    GcQueueForMark(CSequenceManager::GetSequence(sequenceIndex), false);
    GcQueueForMark(rootNode, false);
    return true;
}

void CSequenceInstance::PrepareFree()
{
    // The voice and emitter ids are read from activeAudio, so both calls must come before the map
    // is freed. Track instances are not handled here: FreeInstance releases them.
    StopVoices();
    FreeEmitters();
    activeAudio.Free();
    CSequenceBaseClass::PrepareFree();
}

void CSequenceInstance::StopVoices()
{
    activeAudio.ForEach([](SequenceAudioVoice& voice) {
        if (voice.voiceId >= 0) Audio_StopSound(voice.voiceId);
        // Resetting the id makes a second call harmless, which matters because FreeInstance and
        // Clear stop the voices before PrepareFree does so again.
        voice.voiceId = -1;
    });
}

void CSequenceInstance::FreeEmitters()
{
    activeAudio.ForEach([](SequenceAudioVoice& voice) {
        if (voice.emitterId >= 0) Audio_FreeEmitter(voice.emitterId);
        // The entry stays in the map without an emitter, and CreateAudioEmitters skips a channel
        // that has an entry, so the channel gets no new emitter afterwards.
        voice.emitterId = -1;
    });
}

void CSequenceInstance::Pause()
{
    if (paused) return;
    paused = true;
    activeAudio.ForEach([](SequenceAudioVoice& voice) {
        if (voice.voiceId >= 0 && !Audio_IsPaused(voice.voiceId)) Audio_PauseSound(voice.voiceId);
    });
    SetInstancesInSequence(false);
}

void CSequenceInstance::Resume()
{
    if (!paused) return;
    paused = false;
    activeAudio.ForEach([](SequenceAudioVoice& voice) {
        if (voice.voiceId >= 0 && Audio_IsPaused(voice.voiceId)) Audio_ResumeSound(voice.voiceId);
    });
}

void CSequenceInstance::SetInstancesInSequence(bool flag)
{
    trackInstances.ForEach([&](SequenceTrackInstance& entry) {
        // The id may name an instance destroyed since the entry was made, hence the test. The
        // entry keeps its id, so a later call with true can claim the same instance.
        if (SequenceWorld_InstanceExists(entry.instanceId)) SequenceWorld_SetDriven(entry.instanceId, flag ? this : nullptr);
    });
}

void CSequenceInstance::ReleaseInstances()
{
    trackInstances.ForEach([](SequenceTrackInstance& entry) {
        if (SequenceWorld_InstanceExists(entry.instanceId)) {
            SequenceWorld_SetDriven(entry.instanceId, nullptr);
            // An instance that the sequence did not make is only let go and lives on.
            if (entry.owned) SequenceWorld_DestroyInstance(entry.instanceId);
        }
        entry.instanceId = -1;
    });
}

void Sequence_ReportNesting(CSequenceInstance* instance)
{
    if (instance == nullptr || instance->nestingReported) return;
    // Set at the first report and tested above, so a walk that meets the limit on many tracks
    // still prints one line.
    instance->nestingReported = true;
    DebugConsolePrintf("Sequence nested more than %d deep: the deeper tracks are skipped\n", SequenceNestingLimit);
}

namespace {

// Calls `visit` for every key channel of every track of that type under `tracks`, with the track
// path naming it: sub-tracks, the two halves of clip masks and the tracks of nested sequences
// included, nesting stopping at the limit.
template <typename Visit>
void ForEachKeyChannel(CSequenceInstance* instance, CSequenceBaseTrack* tracks, int32_t type, int32_t depth, Visit& visit)
{
    // Depths 0 to 64 are walked, and sub-tracks, mask halves and nested sequences each add one. A
    // sequence with a key naming itself is therefore entered again at 1, 2 and so on up to 64,
    // then cut off; without the test the recursion would not end.
    if (depth > SequenceNestingLimit) {
        Sequence_ReportNesting(instance);
        return;
    }
    for (CSequenceBaseTrack* track = tracks; track != nullptr; track = track->next) {
        TrackPath_Push(track);
        CKeyFrameStore* store = Track_GetRootKeyframeStore(track);
        // Sequence tracks are opened whatever type is wanted, since tracks of that type may lie
        // inside the sequences they name.
        if ((track->type == type || track->type == TrackType_Sequence) && store != nullptr) {
            for (int32_t k = 0; k < store->count; ++k) {
                Keyframe* keyframe = store->keyframes[k];
                TrackPath_Push(keyframe);
                keyframe->channels.ForEachLive([&](KeyChannelMap::Entry& entry) {
                    CTrackKeyBase* key = entry.value;
                    // Leaves only this channel, and does so before its push, so the path stays
                    // balanced.
                    if (key == nullptr) return;
                    TrackPath_Push(key);
                    if (track->type == type) {
                        visit(key);
                    } else if (auto* nested = key->As<CSequenceTrackKey>()) {
                        // A key whose index names no sequence adds nothing to the walk.
                        if (CSequence* sequence = CSequenceManager::GetSequence(nested->sequence)) {
                            TrackPath_Push(sequence);
                            ForEachKeyChannel(instance, sequence->firstTrack, type, depth + 1, visit);
                            TrackPath_Pop();
                        }
                    }
                    TrackPath_Pop();
                });
                TrackPath_Pop();
            }
        }
        // The two halves hang on fields of their own, so the walk through firstChild below would
        // not reach them.
        if (auto* clip = track->type == TrackType_ClipMask ? static_cast<CSequenceClipMaskTrack*>(track) : nullptr) {
            ForEachKeyChannel(instance, clip->mask, type, depth + 1, visit);
            ForEachKeyChannel(instance, clip->subject, type, depth + 1, visit);
        }
        ForEachKeyChannel(instance, track->firstChild, type, depth + 1, visit);
        TrackPath_Pop();
    }
}

}  // namespace

// Handles each key channel in one of three ways: a matching filter replaces its entry, an existing
// entry gets the instance it still lacks, and a channel without an entry gets a new instance of
// the key's own object. Entries are found by track path, so callers must push the same leading
// path each time, as UpdateElement does with the sequence.
void CSequenceInstance::CreateTrackInstances(CSequenceBaseTrack* tracks, int32_t objectFilter, int32_t replacement,
    int32_t layerId)
{
    auto visit = [&](CTrackKeyBase* key) {
        auto* instanceKey = key->As<CInstanceTrackKey>();
        if (instanceKey == nullptr || instanceKey->objectIndex == -1) return;
        SequenceTrackInstance* entry = trackInstances.FindCurrent();
        // A filter of -1 matches no key, because keys without an object have returned above;
        // UpdateElement uses it to create without replacing.
        if (objectFilter == -3 || objectFilter == instanceKey->objectIndex) {
            if (entry != nullptr) {
                // The old instance goes first, since its id is lost once the entry is removed.
                if (entry->owned && SequenceWorld_InstanceExists(entry->instanceId))
                    SequenceWorld_DestroyInstance(entry->instanceId);
                trackInstances.RemoveCurrent();
            }
            SequenceTrackInstance replaced{.channel = key};
            // With 5 the entry records object 5 as owned and creates nothing yet; with 100000 it
            // records that existing instance, which the sequence will not destroy.
            if (replacement <= 9999) {
                replaced.objectIndex = replacement;
                replaced.owned = true;
            } else {
                replaced.instanceId = replacement;
            }
            trackInstances.InsertCurrent(replaced);
        } else if (entry != nullptr) {
            // Creation put off by a replacement happens here, on a later walk with a filter that
            // does not match. Entries made below carry objectIndex -1, so their instance is not
            // made again if it has been destroyed.
            if (entry->objectIndex != -1 && !SequenceWorld_InstanceExists(entry->instanceId))
                entry->instanceId = SequenceWorld_CreateInstance(entry->objectIndex, layerId, this);
        } else {
            const int32_t made = SequenceWorld_CreateInstance(instanceKey->objectIndex, layerId, this);
            trackInstances.InsertCurrent({.channel = key, .objectIndex = -1, .instanceId = made, .owned = true});
        }
    };
    ForEachKeyChannel(this, tracks, TrackType_Instance, 0, visit);
}

void CSequenceInstance::CreateAudioEmitters(CSequenceBaseTrack* tracks)
{
    auto visit = [&](CTrackKeyBase* key) {
        auto* audioKey = key->As<CAudioTrackKey>();
        // A channel that already has an entry keeps its emitter, so a repeated walk does not
        // create a second one.
        if (audioKey == nullptr || audioKey->soundIndex == -1 || activeAudio.FindCurrent() != nullptr) return;
        const int32_t emitter = Audio_CreateEmitter();
        // A negative id means no emitter was made. No entry is stored then, so a later walk can
        // try again.
        if (emitter >= 0) activeAudio.InsertCurrent({.voiceId = -1, .startDirection = 1, .emitterId = emitter});
    };
    ForEachKeyChannel(this, tracks, TrackType_Audio, 0, visit);
}

int32_t Sequence_FindByName(const char* name)
{
    if (name == nullptr) return -1;
    for (int32_t i = 0; i < Sequences.count; ++i) {
        const CSequence* sequence = Sequences.sequences[i];
        // Empty slots and unnamed sequences must be ruled out before strcmp, which cannot take
        // null.
        if (sequence != nullptr && sequence->name != nullptr && std::strcmp(sequence->name, name) == 0) return i;
    }
    return -1;
}

bool Sequence_IndexValid(int32_t index) { return CSequenceManager::GetSequence(index) != nullptr; }

const char* Sequence_GetName(int32_t index)
{
    const CSequence* sequence = CSequenceManager::GetSequence(index);
    return sequence != nullptr ? sequence->name : nullptr;
}

CSequence* CSequenceManager::FindByName(const char* name) { return GetSequence(Sequence_FindByName(name)); }

CSequenceInstance* CSequenceManager::CreateInstance()
{
    EmptiedWithTheRoots();
    // With slots A, null, C the new instance gets id 1 and the count stays 3. Only when there is
    // no hole does the scan end at the count, which then grows.
    int32_t slot = 0;
    while (slot < instances.count && instances.slots[slot] != nullptr) ++slot;
    // Reached only when the table is full. Capacity goes 1, 2, 4, 8; the added slots hold no
    // defined value, which is why no scan reads past the count.
    if (slot == instances.capacity) {
        instances.capacity = instances.capacity == 0 ? 1 : instances.capacity * 2;
        instances.slots = static_cast<CSequenceInstance**>(MemoryManager_Realloc(
            instances.slots, sizeof(CSequenceInstance*) * uint64_t(instances.capacity), __FILE__, __LINE__));
    }
    CSequenceInstance* instance = new CSequenceInstance;
    instance->id = slot;
    instances.slots[slot] = instance;
    if (slot == instances.count) ++instances.count;
    return instance;
}

CSequenceInstance* CSequenceManager::GetInstance(int32_t id)
{
    return id < 0 || id >= instances.count ? nullptr : instances.slots[id];
}

CSequence* CSequenceManager::GetSequence(int32_t index)
{
    return index < 0 || index >= Sequences.count ? nullptr : Sequences.sequences[index];
}

void CSequenceManager::FreeInstance(CSequenceInstance* instance)
{
    // A script can still hold an instance freed earlier, whose old id may by now belong to a newer
    // one. Comparing pointers keeps a second call from freeing that newer instance.
    if (instance == nullptr || GetInstance(instance->id) != instance) return;
    instance->ReleaseInstances();
    instance->StopVoices();
    instance->FreeEmitters();
    // Freeing C from A, null, C drops the count from 3 to 1, as the hole before it goes too.
    instances.slots[instance->id] = nullptr;
    while (instances.count > 0 && instances.slots[instances.count - 1] == nullptr) --instances.count;
    // Last, because from here on the collector may free the instance.
    GcRemoveRoot(instance);
}

void CSequenceManager::ReserveSequences(int32_t slots)
{
    if (slots <= loaded.capacity) return;
    loaded.slots = static_cast<CSequence**>(
        MemoryManager_Realloc(loaded.slots, sizeof(CSequence*) * uint64_t(slots), __FILE__, __LINE__));
    loaded.capacity = slots;
}

CSequence* CSequenceManager::CreateSequence()
{
    EmptiedWithTheRoots();
    int32_t slot = 0;
    while (slot < loaded.count && loaded.slots[slot] != nullptr) ++slot;
    // Doubling keeps repeated creation cheap; ReserveSequences changes the capacity but not the
    // count.
    if (slot == loaded.capacity) ReserveSequences(loaded.capacity == 0 ? 1 : loaded.capacity * 2);
    auto* sequence = new CSequence;
    sequence->index = slot;
    loaded.slots[slot] = sequence;
    if (slot == loaded.count) ++loaded.count;
    Sequences = {loaded.slots, loaded.count};
    return sequence;
}

bool CSequenceManager::IsSequence(const CSequence* sequence)
{
    // The index alone proves nothing, since the slot may hold another sequence; an index of -1
    // fails the range check.
    return sequence != nullptr && GetSequence(sequence->index) == sequence;
}

void CSequenceManager::FreeSequence(CSequence* sequence)
{
    // Does nothing while Sequences points at a table other than the loaded one, whose slots are
    // not this function's to empty.
    if (!IsSequence(sequence) || Sequences.sequences != loaded.slots) return;
    loaded.slots[sequence->index] = nullptr;
    while (loaded.count > 0 && loaded.slots[loaded.count - 1] == nullptr) --loaded.count;
    Sequences = {loaded.slots, loaded.count};
    sequence->index = -1;  // outside the table, as the class says
    sequence->Unroot();
}

void CSequenceManager::Clear()
{
    // Comes before the slots are freed, or Sequences would be left pointing at released memory. A
    // table from elsewhere is left in place.
    if (Sequences.sequences == loaded.slots) Sequences = {};
    for (int32_t i = 0; i < loaded.count; ++i)
        if (loaded.slots[i] != nullptr) loaded.slots[i]->Unroot();
    MemoryManager_Free(loaded.slots);
    // Back to null and zero, so a second Clear finds nothing to do and the next CreateSequence
    // starts a new table.
    loaded = {};
    for (int32_t i = 0; i < instances.count; ++i) {
        CSequenceInstance* instance = instances.slots[i];
        if (instance == nullptr) continue;
        // Audio is let go here, but unlike FreeInstance this does not call ReleaseInstances, so
        // driven instances are left as they are.
        instance->StopVoices();
        instance->FreeEmitters();
        GcRemoveRoot(instance);
    }
    MemoryManager_Free(instances.slots);
    instances = {};
}
