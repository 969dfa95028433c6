/*
 * Keeps a growable array of values whose top is the slot just below count. Stores go through the
 * collector proxy, and count moves only after the store, so a refused growth or proxy leaves the
 * elements as they were.
 */
#include "stdlib/containers/ds_stack.h"

#include "core/values/value_copy.h"
#include "stdlib/containers/ds_storage.h"

#include <algorithm>

CDS_Stack::~CDS_Stack() { Clear(); }

void CDS_Stack::Push(const RValue* value)
{
    if (count == capacity) {
        // An empty stack grows to 16 slots, one of 160 to 180.
        const int64_t slots = DsStorage_Grown(capacity, int64_t{count} + 1);
        if (!DsStorage_Resize(&items, capacity, slots)) return;
        capacity = static_cast<int32_t>(slots);
    }
    if (!DsProxy_Prepare(&proxy, DsKind_Stack, this, value)) return;
    DsProxy_Store(proxy, &items[count], value);
    ++count;
}

bool CDS_Stack::Pop(RValue* out)
{
    if (count == 0) return false;
    RValueFree(out);
    *out = items[--count];
    // The reference moved to out, so the slot is overwritten, not freed.
    items[count] = RValue_Real(0);
    return true;
}

void CDS_Stack::Clear()
{
    DsStorage_ReleaseAll(items, capacity, RValue_Real(0));
    DsStorage_Resize(&items, capacity, 0);
    count = capacity = 0;
    DsProxy_Detach(&proxy);
}

void CDS_Stack::Assign(const CDS_Stack* source)
{
    if (source == this) return;
    // Resizing releases no values, so the slots about to be cut go first: from capacity 32 to 16,
    // slots 16 to 31.
    DsStorage_ReleaseAll(items + std::min(capacity, source->capacity), std::max(0, capacity - source->capacity),
                         RValue_Real(0));
    if (!DsStorage_Resize(&items, capacity, source->capacity)) return;
    capacity = source->capacity;
    count = source->count;
    DsProxy_Inherit(&proxy, DsKind_Stack, this, source->proxy);
    GcOwnerScope owner(proxy);
    for (int32_t i = 0; i < capacity; ++i) RValueAssign(&items[i], &source->items[i]);
}

void CDS_Stack::MarkValues() const
{
    for (int32_t i = 0; i < count; ++i) GcMarkValue(&items[i]);
}
