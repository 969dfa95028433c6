/*
 * Builds new arrays element by element and hands them over through a result value. Both creators
 * and ArrayAppend go through Array_PushValue, so growth and the immutable check stay in
 * Array_SetValueDirect.
 */
#include "core/arrays/array_results.h"

#include "core/arrays/array_value.h"
#include "core/arrays/ref_dynamic_array.h"
#include "core/text/shared_text.h"
#include "core/values/value_copy.h"

#include <cstdarg>

namespace {

void StoreArray(RValue* result, RefDynamicArrayOfRValue* array)
{
    // The reference count of 1 from Array_Create becomes the result's own, so nothing is added
    // here.
    result->array = array;
    result->flags = 0;
    result->kind = ValueKind_Array;
}

}  // namespace

void CreateArray(RValue* result, int32_t count, ...)
{
    RefDynamicArrayOfRValue* array = Array_Create();
    va_list reals;
    va_start(reals, count);
    for (int32_t i = 0; i < count; ++i) {
        const RValue element = RValue_Real(va_arg(reals, double));
        Array_PushValue(array, &element);
    }
    va_end(reals);
    StoreArray(result, array);
}

void CreateMixedArray(RValue* result, int32_t count, ...)
{
    RefDynamicArrayOfRValue* array = Array_Create();
    va_list pairs;
    va_start(pairs, count);
    for (int32_t i = 0; i < count; ++i) {
        RValue element = RValue_Real(va_arg(pairs, double));
        // Both halves of a pair are read even when the text wins, or later pairs would be read out
        // of step.
        const char* text = va_arg(pairs, const char*);
        if (text != nullptr) RValueInitString(&element, text);
        Array_PushValue(array, &element);
        // The array holds its own copy, so the local one is released.
        RValueRelease(&element);
    }
    va_end(pairs);
    StoreArray(result, array);
}

void ArrayAppend(RValue* arrayValue, const RValue* value)
{
    if (RValueKind(arrayValue) != ValueKind_Array || arrayValue->array == nullptr) return;
    // No copy-on-write clone is made: other values sharing this array see the new element too.
    Array_PushValue(arrayValue->array, value);
}

void Array_PushValue(RefDynamicArrayOfRValue* array, const RValue* value)
{
    // With length 3 this writes index 3, and the length becomes 4.
    Array_SetValueDirect(array, value, nullptr, array->length);
}

int32_t ArrayValueLength(const RValue* value)
{
    if (RValueKind(value) != ValueKind_Array || value->array == nullptr) return -1;
    return value->array->length;
}
