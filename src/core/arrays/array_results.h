// The array values builtins return: a new array made into a result, and a value appended to the
// array a value holds. Main thread only.
#pragma once

#include "core/values/value.h"

#include <cstdint>

// Makes `result` an array of `count` reals (the variadic doubles, in order). The result must hold
// nothing: what it held is not released.
void CreateArray(RValue* result, int32_t count, ...);
// Appends a copy of the value to the array `arrayValue` holds; nothing when it holds no array.
void ArrayAppend(RValue* arrayValue, const RValue* value);
