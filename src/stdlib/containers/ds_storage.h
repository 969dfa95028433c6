// Slot storage of the ds_* containers: arrays of values from the memory manager, whose new slots
// read as real 0. Slot counts come from scripts and from ds texts, so they are checked in 64 bits
// before anything is asked of the manager.
#pragma once

#include "core/values/value.h"

#include <cstdint>

// The most slots any container holds: its counts are int32 fields.
constexpr int64_t kDsMaxSlots = INT32_MAX;

// Resizes *items to `slots` slots (0 frees them); slots past the old size are real 0. A count
// outside 0..kDsMaxSlots or a failed allocation is reported as out of memory and leaves *items
// as it was.
bool DsStorage_Resize(RValue** items, int64_t oldSlots, int64_t slots);

// The slots a container of `capacity` slots grows to when it needs `needed`: an eighth again at
// least, so that a container filled one value at a time is copied a logarithmic number of times.
inline int64_t DsStorage_Grown(int64_t capacity, int64_t needed)
{
    const int64_t grown = capacity + (capacity / 8 > 16 ? capacity / 8 : 16);
    return needed > grown ? needed : (grown < kDsMaxSlots ? grown : kDsMaxSlots);
}

// Releases `count` values and makes each one `fill`.
void DsStorage_ReleaseAll(RValue* items, int64_t count, const RValue& fill);

inline RValue DsUndefined() { return RValue{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined}; }
