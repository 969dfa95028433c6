// Steps shared by the array element routines (array_value*.cpp only): making, cloning and
// growing the array a value holds, and filling the out-of-range record.
#pragma once

#include "core/values/value.h"

#include <cstdint>

class RefDynamicArrayOfRValue;

// Releases the value and makes it hold a new array with the current array owner.
void MakeArrayValue(RValue* value);

// Makes the value hold an array a write may change: a new one when it holds none, else a clone of
// its array when the copy-on-write rule asks.
void HoldArrayForWriting(RValue* value);

// Grows the array to cover the index (0 or more), new elements the number 0. False after the
// out-of-memory report when the length cannot hold index + 1 or the storage cannot grow.
bool GrowToCover(RefDynamicArrayOfRValue* array, int32_t index);

void FillIndexError(int32_t index, int32_t length);
