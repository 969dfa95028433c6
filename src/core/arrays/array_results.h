// The array values builtins return: new arrays made into results, values appended to an array or
// to the array a value holds, and the length of the array a value holds. Main thread only.
#pragma once

#include "core/values/value.h"

#include <cstdint>

class RefDynamicArrayOfRValue;

// Makes `result` an array of `count` reals (the variadic doubles, in order); a count of 0 gives an
// empty array. The result must hold nothing: what it held is not released.
void CreateArray(RValue* result, int32_t count, ...);
// As CreateArray, from `count` pairs of a double and a const char*: element i is a copy of the
// text when the text is not null, else the real.
void CreateMixedArray(RValue* result, int32_t count, ...);
// Appends a copy of the value to the array `arrayValue` holds; nothing when it holds no array.
void ArrayAppend(RValue* arrayValue, const RValue* value);
// Appends a copy of the value to the array; a reference stored so is seen by the collector.
void Array_PushValue(RefDynamicArrayOfRValue* array, const RValue* value);
// The length of the array a value holds; -1 for a value of any other kind.
int32_t ArrayValueLength(const RValue* value);
