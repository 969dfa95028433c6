// Native property accessors: objects of kind 4 that make an engine object's member a computed
// one. Slot 0 holds the bound self (null: whichever object is accessed), slot 1 the getter and
// slot 2 the setter, each a pointer value. Reads of such a member go through Array_GetValue,
// which calls the getter. Main thread only.
#pragma once

#include "core/script.h"
#include "core/value.h"

#include <cstdint>

class KWObjectBase;

// The index that means "no index": the operation applies to the value itself.
constexpr int32_t ArrayIndex_None = INT32_MIN;

KWObjectBase* CreatePropertyAccessor(KWObjectBase* boundSelf, CompiledFn getter, CompiledFn setter);

// Reads `value` as script code reads it: an accessor object answers through its getter (called
// with the accessor's bound self, else `self`), any other value is copied into `result`.
bool Array_GetValue(RValue* result, const RValue* value, KWObjectBase* self, int32_t index, bool referenceMode, bool grow);
