/*
 * Settles the order by length first, then by the first differing pair, passing a depth count down
 * so that cyclic arrays end the walk.
 */
#include "stdlib/arrays/array_compare.h"

#include "core/arrays/ref_dynamic_array.h"
#include "core/values/value_compare.h"

namespace {

int32_t CompareAt(const RefDynamicArrayOfRValue* a, const RefDynamicArrayOfRValue* b, int32_t depth)
{
    if (depth > kArrayCompareMaxDepth) return 1;
    const int32_t lengthA = a != nullptr ? a->length : 0, lengthB = b != nullptr ? b->length : 0;
    // Null counts as length 0 and so equals an empty array; lengths 2 and 5 give 3.
    if (lengthA != lengthB) return lengthB - lengthA;
    for (int32_t i = 0; i < lengthA; ++i) {
        const RValue* left = &b->elements[i];
        const RValue* right = &a->elements[i];
        const bool nested = RValueKind(left) == ValueKind_Array && RValueKind(right) == ValueKind_Array;
        // Left comes from b, so swapping the two restores the a, b order for the recursion.
        const int32_t order =
            nested ? CompareAt(right->array, left->array, depth + 1) : RValue_Compare(left, right, MathEpsilon, false);
        if (order != 0) return order;
    }
    return 0;
}

}  // namespace

int32_t Array_Compare(const RefDynamicArrayOfRValue* a, const RefDynamicArrayOfRValue* b) { return CompareAt(a, b, 1); }
