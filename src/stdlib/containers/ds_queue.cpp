#include "stdlib/containers/ds_queue.h"

#include "core/values/value_copy.h"
#include "stdlib/containers/ds_storage.h"

#include <algorithm>
#include <cstring>

namespace {

// Compaction waits until the dead head is both past 16 slots and past half the used ones.
bool WantsCompaction(int32_t start, int32_t end) { return start > 16 && start > end / 2; }

}  // namespace

CDS_Queue::~CDS_Queue()
{
    DsStorage_ReleaseAll(items, storageSlots, DsUndefined());
    DsStorage_Resize(&items, storageSlots, 0);
    DsProxy_Detach(&proxy);
}

void CDS_Queue::Enqueue(const RValue* value)
{
    if (end == capacity && !GrowSlots()) return;
    if (!DsProxy_Prepare(&proxy, DsKind_Queue, this, value)) return;
    DsProxy_Store(proxy, &items[end], value);
    ++end;
}

// The slots grow 16 at a time, as the text form shows them; the storage grows by an eighth ahead
// of them, its spare slots real 0 as never-used slots are. The first slots after a clear are the
// cleared storage cut to 16, undefined.
bool CDS_Queue::GrowSlots()
{
    const int64_t slots = int64_t{end} + 16;
    const int64_t stored = capacity == 0 ? slots : slots > storageSlots ? DsStorage_Grown(storageSlots, slots) : storageSlots;
    if (!DsStorage_Resize(&items, storageSlots, stored)) return false;
    storageSlots = int32_t(stored);
    capacity = int32_t(slots);
    return true;
}

bool CDS_Queue::Dequeue(RValue* out)
{
    if (start == end) return false;
    RValueFree(out);
    *out = items[start];
    items[start] = RValue_Real(0);
    ++start;
    if (WantsCompaction(start, end)) {
        const int32_t live = end - start;
        std::memmove(items, items + start, sizeof(RValue) * static_cast<size_t>(live));
        for (int32_t i = live; i < end; ++i) items[i] = RValue_Real(0);
        end = live;
        start = 0;
    }
    return true;
}

void CDS_Queue::Clear()
{
    DsStorage_ReleaseAll(items, storageSlots, DsUndefined());
    start = end = capacity = 0;
    DsProxy_Detach(&proxy);
}

void CDS_Queue::Assign(const CDS_Queue* source)
{
    if (source == this) return;
    DsStorage_ReleaseAll(items + std::min(storageSlots, source->capacity),
                         std::max(0, storageSlots - source->capacity), DsUndefined());
    if (!DsStorage_Resize(&items, storageSlots, source->capacity)) return;
    capacity = storageSlots = source->capacity;
    start = source->start;
    end = source->end;
    DsProxy_Inherit(&proxy, DsKind_Queue, this, source->proxy);
    GcOwnerScope owner(proxy);
    for (int32_t i = 0; i < capacity; ++i) RValueAssign(&items[i], &source->items[i]);
}

void CDS_Queue::MarkValues() const
{
    for (int32_t i = start; i < end; ++i) GcMarkValue(&items[i]);
}
