// The sorts of lists and grids: the C library's qsort over the container comparison times a
// direction. That comparison is no strict weak order (a NaN is greater than itself, undefined
// against a number is -2 both ways), which the std:: sorting algorithms may answer by reading past
// the array; qsort only reorders. Not stable. Main thread.
#pragma once

#include "core/values/value.h"

#include <cstdint>

// direction: +1 ascending, -1 descending.
void DsSort_Values(RValue* values, int32_t count, int32_t direction);

// Sorts the row numbers 0..rows-1 by the values keys[row * stride].
void DsSort_Rows(int32_t* rows, int32_t count, const RValue* keys, int32_t stride, int32_t direction);
