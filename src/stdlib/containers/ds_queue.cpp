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
    if (end == capacity) {
        if (!DsStorage_Resize(&items, storageSlots, int64_t{end} + 16)) return;
        capacity = storageSlots = end + 16;
    }
    if (!DsProxy_Prepare(&proxy, DsKind_Queue, this, value)) return;
    DsProxy_Store(proxy, &items[end], value);
    ++end;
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
