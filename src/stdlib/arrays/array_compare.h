// Element-by-element comparison of two arrays for array_equals and the array builtins. Arrays may
// hold themselves (a[0] = a), so the walk into nested arrays stops at the depth the value stream
// also stops at and answers "not equal" there.
#pragma once

#include "core/values/value.h"

#include <cstdint>

class RefDynamicArrayOfRValue;

// B's length minus A's; when equal, the first non-zero comparison of B's element against A's:
// nested arrays recursively, other elements by RValue_Compare under the maths epsilon, errors not
// reported. 0 when every element is equal; 1 past the nesting limit.
int32_t Array_Compare(const RefDynamicArrayOfRValue* a, const RefDynamicArrayOfRValue* b);

constexpr int32_t kArrayCompareMaxDepth = 64;
