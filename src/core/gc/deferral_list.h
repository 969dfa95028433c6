// DeferralList: what the collector thread hands back to the main thread. Strings and arrays held
// by dead objects may be shared with live ones, and their counts belong to the main thread, so
// the thread moves such values here (by copy) instead of releasing them; member cells go to a
// chain, and dead arrays wait here until the main thread has released the values that may point
// at them. The thread fills it during a hand-off; the main thread empties it after the hand-off.
#pragma once

#include "core/values/rvalue_cell_pool.h"
#include "core/values/value_copy.h"
#include "core/values/value.h"

#include <cstdint>

struct DeferralList {
    RValueCellChain cells;
    RValue* values;
    int32_t valueCount;
    int32_t valueCapacity;
    RefDynamicArrayOfRValue** arraysToDelete;
    int32_t arrayCount;
    int32_t arrayCapacity;
};

// Takes over the reference `value` holds, leaving `value` unset.
void DeferralList_DeferValue(DeferralList* list, RValue* value);
void DeferralList_QueueArray(DeferralList* list, RefDynamicArrayOfRValue* array);

// Strings and arrays: the kinds whose release must happen on the main thread.
inline bool DeferralList_MustDefer(const RValue* value)
{
    uint32_t kind = RValueKind(value);
    return kind == ValueKind_String || kind == ValueKind_Array;
}

// Releases what the value holds, or, with a list, takes it over when its release belongs to the
// main thread; the caller then overwrites the value. Inline because every member of every dead
// object passes here, and most hold a number, which needs nothing.
inline void DeferralList_Release(DeferralList* list, RValue* value)
{
    if (list && DeferralList_MustDefer(value)) {
        DeferralList_DeferValue(list, value);
    } else {
        RValueFree(value);
    }
}
