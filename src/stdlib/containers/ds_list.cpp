/*
 * Implements the list container: a growable array of RValues plus the handle functions that
 * create, find and destroy lists. Values enter through DsProxy_Prepare, which can fail, and then
 * DsProxy_Store, so mutators prepare before they change the elements or the count. Elements are
 * shifted as raw bytes, and the vacated slot is then reset so that no value has two owners.
 */
#include "stdlib/containers/ds_list.h"

#include "core/errors/script_error.h"
#include "core/runtime/random.h"
#include "core/values/value_compare.h"
#include "core/values/value_copy.h"
#include "stdlib/containers/ds_handles.h"
#include "stdlib/containers/ds_nested_destroy.h"
#include "stdlib/containers/ds_shuffle.h"
#include "stdlib/containers/ds_sort.h"
#include "stdlib/containers/ds_storage.h"

#include <algorithm>
#include <cstring>
#include <utility>

CDS_List::~CDS_List()
{
    // Elements go first, while the storage that holds them still exists.
    Clear();
    DsStorage_Resize(&items, capacity, 0);
    capacity = 0;
}

bool CDS_List::Reserve(int64_t slots)
{
    // The capacity changes only after the resize succeeds, so a failure leaves it matching the
    // storage.
    if (!DsStorage_Resize(&items, capacity, slots)) return false;
    capacity = static_cast<int32_t>(slots);
    return true;
}

bool CDS_List::Store(RValue* slot, const RValue* value)
{
    if (!DsProxy_Prepare(&proxy, DsKind_List, this, value)) return false;
    DsProxy_Store(proxy, slot, value);
    return true;
}

void CDS_List::Add(const RValue* value)
{
    if (count == capacity && !Reserve(DsStorage_Grown(capacity, int64_t{count} + 1))) return;
    // The count rises only once the value is stored, so a failed store leaves the list as it was.
    if (Store(&items[count], value)) ++count;
}

// Position equal to count is allowed and appends; anything beyond is ignored.
void CDS_List::Insert(int32_t position, const RValue* value)
{
    if (position < 0 || position > count) return;
    if (count == capacity && !Reserve(DsStorage_Grown(capacity, int64_t{count} + 1))) return;
    if (!DsProxy_Prepare(&proxy, DsKind_List, this, value)) return;
    RValue* slot = &items[position];
    // The byte move leaves the old value in both slot and slot + 1. Resetting slot to a plain 0
    // leaves the neighbour as sole owner before the store overwrites it.
    std::memmove(slot + 1, slot, sizeof(RValue) * static_cast<size_t>(count - position));
    *slot = RValue_Real(0);
    DsProxy_Store(proxy, slot, value);
    ++count;
}

RValue* CDS_List::Set(int32_t position, const RValue* value, RValue* previous)
{
    if (position < 0) {
        ScriptError("DS_LIST index is negative (%d)\n", position);
        return previous;
    }
    const int64_t reached = int64_t{position} + 1;
    // Writing past the end extends the list: with count 3, position 10 makes the count 11. The
    // extra 16 slots requested spare the next few writes a resize.
    if (reached >= capacity && !Reserve(DsStorage_Grown(capacity, reached + 16))) return previous;
    if (!DsProxy_Prepare(&proxy, DsKind_List, this, value)) return previous;
    if (reached > count) count = static_cast<int32_t>(reached);
    // The old value is copied out before the store replaces it.
    if (previous != nullptr) RValueAssign(previous, &items[position]);
    DsProxy_Store(proxy, &items[position], value);
    return previous;
}

void CDS_List::Replace(int32_t position, const RValue* value)
{
    // Unlike Set, never extends the list.
    if (position >= 0 && position < count) Store(&items[position], value);
}

void CDS_List::Delete(int32_t position)
{
    if (position < 0 || position >= count) return;
    RValueFree(&items[position]);
    // With count 5 and position 1, three elements move down, and the stale copy in slot 4 is reset
    // so it is not freed twice.
    std::memmove(&items[position], &items[position + 1], sizeof(RValue) * static_cast<size_t>(count - position - 1));
    items[--count] = RValue_Real(0);
}

int32_t CDS_List::FindIndex(const RValue* value) const
{
    const double tolerance = DsTolerance();
    for (int32_t i = 0; i < count; ++i) {
        // The first match wins, so duplicates give the lowest position.
        if (RValue_Compare(&items[i], value, tolerance, false) == 0) return i;
    }
    return -1;
}

RValue* CDS_List::GetItem(int32_t position) { return position >= 0 && position < count ? &items[position] : nullptr; }

void CDS_List::ReleaseElements(DsNestedDestroy* pass)
{
    for (int32_t i = 0; i < count; ++i) {
        // Collect must see the kind word before the mask, which strips the nested-container marks
        // in its top byte.
        pass->Collect(&items[i]);
        items[i].kind &= 0xFFFF;
        RValueFree(&items[i]);
        items[i] = DsUndefined();
    }
    count = 0;
    DsProxy_Detach(&proxy);
}

void CDS_List::Clear()
{
    DsNestedDestroy pass;
    pass.Stamp(&stamp);
    ReleaseElements(&pass);
    // Runs when this list is already empty and its proxy detached.
    pass.Finish();
}

// The dropped elements are released before the storage shrinks, so none of them leaks.
void CDS_List::Assign(const CDS_List* source)
{
    if (source == nullptr) {
        Clear();
        return;
    }
    if (source == this) return;
    // With capacity 32 and a source count of 10, the 22 slots from index 10 on are released.
    DsStorage_ReleaseAll(items + std::min(source->count, capacity), std::max(0, capacity - source->count), DsUndefined());
    if (!Reserve(source->capacity)) return;
    DsProxy_Inherit(&proxy, DsKind_List, this, source->proxy);
    count = source->count;
    GcOwnerScope owner(proxy);
    for (int32_t i = 0; i < count; ++i) RValueAssign(&items[i], &source->items[i]);
}

void CDS_List::Sort(bool ascending) { DsSort_Values(items, count, ascending ? 1 : -1); }

// Eight swaps a value, each of two values drawn at random (ds_shuffle.h).
void CDS_List::Shuffle()
{
    // An empty list has no position to draw.
    if (count == 0) return;
    DsShuffle_Swap(int64_t{count} * 8, [&] {
        const int32_t a = Random_IntBelow(count);
        const int32_t b = Random_IntBelow(count);
        return std::pair{&items[a], &items[b]};
    });
}

void CDS_List::MarkValues() const
{
    for (int32_t i = 0; i < count; ++i) GcMarkValue(&items[i]);
}

int32_t DsList_Create()
{
    auto* list = new CDS_List();
    const int32_t handle = DsTable_Issue(DsKind_List, list);
    // Without a handle the table never took the list, so it is deleted here.
    if (handle < 0) delete list;
    return handle;
}

CDS_List* DsList_FromIndex(int32_t handle)
{
    auto* list = static_cast<CDS_List*>(DsTable_Find(DsKind_List, handle));
    if (list == nullptr) Ds_ReportInvalidHandle();
    return list;
}

bool DsList_Destroy(int32_t handle)
{
    // Held across both steps; the lock is recursive, so DsTable_Take may take it again. The handle
    // is freed before the delete, so no lookup finds a half-destroyed list.
    DsMutexLock lock;
    auto* list = static_cast<CDS_List*>(DsTable_Take(DsKind_List, handle));
    if (list == nullptr) return false;
    delete list;
    return true;
}
