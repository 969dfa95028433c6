#include "sequences/playback/sequence_manager.h"

#include "core/memory/memory_manager.h"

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

}  // namespace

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
    delete instance;
}

void CSequenceManager::PerformInstanceEvent(CSequenceInstance*, int32_t, int32_t) {}
