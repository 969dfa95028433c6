/*
 * Resizes and clears the slot arrays of the containers. Resizing handles raw memory and releases
 * no values, so a container must call DsStorage_ReleaseAll on the slots it drops before it shrinks
 * or frees the array.
 */
#include "stdlib/containers/ds_storage.h"

#include "core/memory/memory_manager.h"
#include "core/values/value_copy.h"

bool DsStorage_Resize(RValue** items, int64_t oldSlots, int64_t slots)
{
    if (slots < 0 || slots > kDsMaxSlots) {
        // A negative count has no byte size, so UINT64_MAX stands in for it.
        MemoryManager_ReportFailure(slots < 0 ? UINT64_MAX : static_cast<uint64_t>(slots) * sizeof(RValue));
        return false;
    }
    if (slots == oldSlots) return true;
    if (slots == 0) {
        MemoryManager_Free(*items);
        *items = nullptr;
        return true;
    }
    void* resized = MM_Realloc(*items, static_cast<uint64_t>(slots) * sizeof(RValue));
    if (resized == nullptr) return false;
    *items = static_cast<RValue*>(resized);
    return true;
}

void DsStorage_ReleaseAll(RValue* items, int64_t count, const RValue& fill)
{
    for (int64_t i = 0; i < count; ++i) {
        RValueFree(&items[i]);
        items[i] = fill;
    }
}
