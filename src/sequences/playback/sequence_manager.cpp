#include "sequences/playback/sequence_manager.h"

#include "core/gc/garbage_collector.h"
#include "core/memory/memory_manager.h"
#include "sequences/model/script_classes.h"
#include "sequences/model/sequence_tracks.h"

#include <cstring>

SequenceTable Sequences;

namespace {

// Slot i holds the instance with id i, or null once it is freed. Plain data, so that nothing of
// it runs at process exit.
struct InstanceTable {
    CSequenceInstance** slots = nullptr;
    int32_t count = 0;
    int32_t capacity = 0;
};

InstanceTable instances;

constexpr const char* EventMembers[] = {"event_create", "event_destroy", "event_clean_up", "event_step",
    "event_step_begin", "event_step_end", "event_async_system", "event_broadcast_message"};

}  // namespace

CSequence::CSequence()
{
    objectKind = ObjectKind_Sequence;
    GcAddRoot(this);
    BecomeScriptClass(SequenceScriptClass_Sequence);
    messageEventKeyframes = new CKeyFrameStore(TrackKeyClass::MessageEvent);
    GcWriteBarrier(this, messageEventKeyframes);
    momentKeyframes = new CKeyFrameStore(TrackKeyClass::MomentEvent);
    GcWriteBarrier(this, momentKeyframes);
    functionMap.Init(128);
    for (const char* member : EventMembers) AddRealMember(this, member, -1, 7);
}

CSequence::~CSequence()
{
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
}

int32_t Sequence_FindByName(const char* name)
{
    if (name == nullptr) return -1;
    for (int32_t i = 0; i < Sequences.count; ++i) {
        const CSequence* sequence = Sequences.sequences[i];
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

CSequenceInstance* CSequenceManager::NewInstance()
{
    if (instances.count == instances.capacity) {
        instances.capacity = instances.capacity == 0 ? 16 : instances.capacity * 2;
        instances.slots = static_cast<CSequenceInstance**>(MemoryManager_Realloc(
            instances.slots, sizeof(CSequenceInstance*) * uint64_t(instances.capacity), __FILE__, __LINE__));
    }
    CSequenceInstance* instance = new CSequenceInstance;
    instance->id = instances.count;
    instances.slots[instances.count++] = instance;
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
    if (instance == nullptr || GetInstance(instance->id) != instance) return;
    instances.slots[instance->id] = nullptr;
    GcRemoveRoot(instance);
}

void CSequenceManager::PerformInstanceEvent(CSequenceInstance*, int32_t, int32_t) {}
