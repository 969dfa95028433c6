// The object table: one slot per live object, which is how the collector marks and sweeps.
// New objects never get a slot inside the range a collection is sweeping, so a collection in
// progress never frees an object it did not see at its start.
#include "core/gc/garbage_collector_state.h"
#include "core/gc/object_lookup.h"
#include "core/memory/memory_manager.h"

#include <algorithm>

namespace {

// The table grows by half; from empty it starts at this size.
constexpr int32_t kFirstCapacity = 64;

int32_t BusyCount() { return Gc.sweptEnd - Gc.sweptStart; }

// Out of line, so that every freed object does not set up the call it makes once in a long while.
[[gnu::noinline]] void GrowFreeSlots(GcObjectTable& table)
{
    GcGrow(table.freeSlots, table.freeSlotCapacity, table.freeSlotCount + 1, kFirstCapacity);
}

void PushFreeSlot(GcObjectTable& table, int32_t slot)
{
    if (table.freeSlotCount >= table.freeSlotCapacity) GrowFreeSlots(table);
    table.freeSlots[table.freeSlotCount++] = slot;
}

void GrowTable(GcObjectTable& table)
{
    const int32_t oldCapacity = table.capacity;
    const int32_t capacity = std::max(kFirstCapacity, int32_t((int64_t(oldCapacity) + BusyCount()) * 3 / 2));
    MemoryManager_ReallocPtr(table.objects, sizeof(KWObjectBase*) * uint64_t(capacity), __FILE__, __LINE__);
    std::fill(table.objects + oldCapacity, table.objects + capacity, nullptr);
    table.capacity = capacity;
    for (int32_t slot = capacity - 1; slot >= oldCapacity; --slot) PushFreeSlot(table, slot);
}

bool Usable(const GcObjectTable& table, int32_t slot) { return !table.objects[slot] && !GcInSweptRange(slot); }

int32_t Scan(const GcObjectTable& table, int32_t from, int32_t to)
{
    for (int32_t slot = std::max(from, 0); slot < to; ++slot)
        if (Usable(table, slot)) return slot;
    return -1;
}

int32_t FindSlot(GcObjectTable& table)
{
    while (table.freeSlotCount > 0) {
        int32_t slot = table.freeSlots[--table.freeSlotCount];
        if (Usable(table, slot)) return slot;
        if (!table.objects[slot]) {
            GcGrow(table.heldSlots, table.heldSlotCapacity, table.heldSlotCount + 1, kFirstCapacity);
            table.heldSlots[table.heldSlotCount++] = slot;
        }
    }
    const int32_t start = BusyCount() > 0 ? Gc.sweptStart : table.capacity;
    const int32_t end = BusyCount() > 0 ? Gc.sweptEnd : table.capacity;
    int32_t slot = Scan(table, table.hint, std::min(table.capacity, start));
    if (slot < 0) slot = Scan(table, std::max(table.hint, end), table.capacity);
    if (slot < 0) slot = Scan(table, 0, start);
    if (slot >= 0) return slot;
    return Scan(table, end, std::min(table.capacity, table.hint));
}

// Everything but the free slot on top: the search, and the growth when it finds nothing.
[[gnu::noinline]] int32_t SearchSlot(GcObjectTable& table)
{
    int32_t slot = table.liveCount < table.capacity ? FindSlot(table) : -1;
    if (slot < 0) {
        GrowTable(table);
        slot = FindSlot(table);
    }
    return slot;
}

}  // namespace

// The table grows only when no slot outside the swept range is free. Counting the whole swept
// range as taken grew it without bound while steps waited for the collector thread: the range
// then spans the scattered slots of whole batches of dead objects, and each growth scattered the
// next batches wider.
int32_t GcObjectTable::Add(KWObjectBase* object)
{
    // Most objects take the free slot on top, as the search would; the search, out of line,
    // handles everything else.
    int32_t slot = freeSlotCount > 0 && liveCount < capacity ? freeSlots[freeSlotCount - 1] : -1;
    if (slot >= 0 && Usable(*this, slot)) --freeSlotCount;
    else slot = SearchSlot(*this);
    objects[slot] = object;
    ++liveCount;
    hint = slot;
    return slot;
}

void GcObjectTable::Remove(int32_t slot)
{
    objects[slot] = nullptr;
    PushFreeSlot(*this, slot);
    hint = std::min(hint, slot);
    --liveCount;
}

// The first slot held goes back on top, where it was popped from.
void GcObjectTable::ReturnHeldSlots()
{
    if (heldSlotCount == 0) return;
    GcGrow(freeSlots, freeSlotCapacity, freeSlotCount + heldSlotCount, kFirstCapacity);
    std::reverse_copy(heldSlots, heldSlots + heldSlotCount, freeSlots + freeSlotCount);
    freeSlotCount += heldSlotCount;
    heldSlotCount = 0;
}

KWObjectBase* GcFindObject(uint64_t address)
{
    const GcObjectTable& table = Gc.table;
    for (int32_t slot = 0; slot < table.capacity; ++slot) {
        KWObjectBase* object = table.objects[slot];
        if (object != nullptr && reinterpret_cast<uint64_t>(object) == address) return object;
    }
    return nullptr;
}
