#include "core/arrays/array_results.h"

#include "core/arrays/array_value.h"
#include "core/arrays/ref_dynamic_array.h"

#include <cstdarg>

void CreateArray(RValue* result, int32_t count, ...)
{
    RefDynamicArrayOfRValue* array = Array_Create();
    va_list reals;
    va_start(reals, count);
    for (int32_t i = 0; i < count; ++i) {
        const RValue element = RValue_Real(va_arg(reals, double));
        Array_SetValueDirect(array, &element, nullptr, i);
    }
    va_end(reals);
    result->array = array;
    result->flags = 0;
    result->kind = ValueKind_Array;
}

void ArrayAppend(RValue* arrayValue, const RValue* value)
{
    if (RValueKind(arrayValue) != ValueKind_Array || arrayValue->array == nullptr) return;
    Array_SetValueDirect(arrayValue->array, value, nullptr, arrayValue->array->length);
}
