/*
 * Keeps entry i as the pair values[i] and priorities[i], so adds, removals and copies have to
 * treat both arrays alike under the one count. Lookups go through two linear scans, FindEntry by
 * value and Extreme by priority, whose index the public methods turn into a pointer, a priority
 * change or a removal. Values given to Add or ChangePriority pass DsProxy_Prepare before they are
 * stored, and a failed prepare leaves the entries as they were.
 */
#include "stdlib/containers/ds_priority.h"

#include "core/values/value_compare.h"
#include "core/values/value_copy.h"
#include "stdlib/containers/ds_storage.h"

#include <algorithm>

CDS_Priority::~CDS_Priority() { Clear(); }

bool CDS_Priority::Store(RValue* slot, const RValue* value)
{
    if (!DsProxy_Prepare(&proxy, DsKind_Priority, this, value)) return false;
    DsProxy_Store(proxy, slot, value);
    return true;
}

void CDS_Priority::Add(const RValue* value, const RValue* priority)
{
    if (count == valueCapacity) {
        const int64_t slots = DsStorage_Grown(valueCapacity, int64_t{count} + 1);
        if (!DsStorage_Resize(&values, valueCapacity, slots)) return;
        valueCapacity = static_cast<int32_t>(slots);
        if (!DsStorage_Resize(&priorities, priorityCapacity, slots)) return;
        priorityCapacity = static_cast<int32_t>(slots);
    }
    // Both are prepared before either is stored, so a failure on the priority cannot leave half an
    // entry.
    if (!DsProxy_Prepare(&proxy, DsKind_Priority, this, value) ||
        !DsProxy_Prepare(&proxy, DsKind_Priority, this, priority))
        return;
    DsProxy_Store(proxy, &values[count], value);
    DsProxy_Store(proxy, &priorities[count], priority);
    ++count;
}

// The first match wins: with values 5, 7, 5 a search for 5 gives index 0, so a change or delete by
// value acts on that entry alone.
int32_t CDS_Priority::FindEntry(const RValue* value) const
{
    const double tolerance = DsTolerance();
    for (int32_t i = 0; i < count; ++i) {
        if (RValue_Compare(&values[i], value, tolerance, false) == 0) return i;
    }
    return -1;
}

void CDS_Priority::ChangePriority(const RValue* value, const RValue* priority)
{
    const int32_t entry = FindEntry(value);
    if (entry >= 0) Store(&priorities[entry], priority);
}

// The pointer leads into the live array, so a later growth, removal or clear can leave it stale.
RValue* CDS_Priority::FindPriority(const RValue* value)
{
    const int32_t entry = FindEntry(value);
    return entry >= 0 ? &priorities[entry] : nullptr;
}

// The maximum takes a later entry comparing 1 or more, the minimum one comparing below 0 (-2
// included), so ties and unordered pairs keep the lower index.
int32_t CDS_Priority::Extreme(bool maximum) const
{
    if (count == 0) return -1;
    const double tolerance = DsTolerance();
    // With priorities 3, 9, 9, 1 the maximum moves from 0 to 1 and stays there, and the minimum
    // goes from 0 to 3.
    int32_t best = 0;
    for (int32_t i = 1; i < count; ++i) {
        const int order = RValue_Compare(&priorities[i], &priorities[best], tolerance, false);
        if (maximum ? order >= 1 : order < 0) best = i;
    }
    return best;
}

RValue* CDS_Priority::FindMax()
{
    const int32_t entry = Extreme(true);
    return entry >= 0 ? &values[entry] : nullptr;
}

RValue* CDS_Priority::FindMin()
{
    const int32_t entry = Extreme(false);
    return entry >= 0 ? &values[entry] : nullptr;
}

void CDS_Priority::RemoveEntry(int32_t index, RValue* out)
{
    if (out != nullptr) RValueAssign(out, &values[index]);
    RValueFree(&values[index]);
    RValueFree(&priorities[index]);
    --count;
    // Plain struct copies move ownership into the gap, so the old last slot is overwritten with
    // real 0 and not freed, or the same value would be released twice. Removing index 1 of 4 puts
    // entry 3 in slot 1; removing index 3 copies the slot onto itself and then zeroes it.
    values[index] = values[count];
    priorities[index] = priorities[count];
    values[count] = RValue_Real(0);
    priorities[count] = RValue_Real(0);
}

void CDS_Priority::DeleteValue(const RValue* value)
{
    const int32_t entry = FindEntry(value);
    if (entry >= 0) RemoveEntry(entry, nullptr);
}

void CDS_Priority::DeleteMax(RValue* out)
{
    const RValue zero = RValue_Real(0);
    RValueAssign(out, &zero);
    const int32_t entry = Extreme(true);
    if (entry >= 0) RemoveEntry(entry, out);
}

void CDS_Priority::DeleteMin(RValue* out)
{
    const RValue zero = RValue_Real(0);
    RValueAssign(out, &zero);
    const int32_t entry = Extreme(false);
    if (entry >= 0) RemoveEntry(entry, out);
}

void CDS_Priority::Clear()
{
    // Covers the whole capacity, spare slots included, so it must run before the capacities are
    // zeroed.
    DsStorage_ReleaseAll(values, valueCapacity, RValue_Real(0));
    DsStorage_ReleaseAll(priorities, priorityCapacity, RValue_Real(0));
    DsStorage_Resize(&values, valueCapacity, 0);
    DsStorage_Resize(&priorities, priorityCapacity, 0);
    count = valueCapacity = priorityCapacity = 0;
    DsProxy_Detach(&proxy);
}

void CDS_Priority::Assign(const CDS_Priority* source)
{
    // Without this test Clear would empty the source before it was copied.
    if (source == this) return;
    Clear();
    if (!DsStorage_Resize(&values, 0, source->valueCapacity)) return;
    valueCapacity = source->valueCapacity;
    if (!DsStorage_Resize(&priorities, 0, source->priorityCapacity)) return;
    priorityCapacity = source->priorityCapacity;
    count = source->count;
    DsProxy_Inherit(&proxy, DsKind_Priority, this, source->proxy);
    GcOwnerScope owner(proxy);
    for (int32_t i = 0; i < valueCapacity; ++i) RValueAssign(&values[i], &source->values[i]);
    for (int32_t i = 0; i < priorityCapacity; ++i) RValueAssign(&priorities[i], &source->priorities[i]);
}

void CDS_Priority::MarkValues() const
{
    for (int32_t i = 0; i < count; ++i) GcMarkValue(&values[i]);
    for (int32_t i = 0; i < count; ++i) GcMarkValue(&priorities[i]);
}
