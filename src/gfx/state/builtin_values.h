// How the graphics builtins read their arguments and build their array results: numbers from
// argument values and array elements, and new arrays of numbers. Kept in one place so that the
// runtime's own argument getters and array constructor can take over without touching a builtin.
// Main thread only.
#pragma once

#include "core/arrays/array_results.h"
#include "core/arrays/ref_dynamic_array.h"
#include "core/values/value.h"
#include "core/values/value_copy.h"

#include <cstdint>

// A number, bool, 32- or 64-bit integer as a double; 0 for any other kind and for an index past
// the arguments given.
inline double BuiltinArg_Real(int argc, const RValue* args, int index)
{
    if (index < 0 || index >= argc) return 0.0;
    const RValue& value = args[index];
    switch (RValueKind(&value)) {
    case ValueKind_Number:
    case ValueKind_Bool: return value.real;
    case ValueKind_Int32: return value.i32;
    case ValueKind_Int64: return double(value.i64);
    default: return 0.0;
    }
}

inline float BuiltinArg_Float(int argc, const RValue* args, int index)
{
    return float(BuiltinArg_Real(argc, args, index));
}

// Truncated toward zero; values outside the 32-bit range saturate.
inline int32_t BuiltinArg_Int32(int argc, const RValue* args, int index)
{
    double real = BuiltinArg_Real(argc, args, index);
    if (!(real > -2147483649.0)) return real != real ? 0 : INT32_MIN;
    if (real >= 2147483648.0) return INT32_MAX;
    return int32_t(real);
}

// Truncated toward zero and wrapped to 32 bits, as -1 becomes 0xFFFFFFFF; 0 beyond 64 bits.
inline uint32_t BuiltinArg_UInt32(int argc, const RValue* args, int index)
{
    double real = BuiltinArg_Real(argc, args, index);
    if (!(real > -9.2e18 && real < 9.2e18)) return 0;
    return uint32_t(int64_t(real));
}

// The array an argument holds, or null for any other kind and for a missing argument.
inline RefDynamicArrayOfRValue* BuiltinArg_Array(int argc, const RValue* args, int index)
{
    if (index < 0 || index >= argc || RValueKind(&args[index]) != ValueKind_Array) return nullptr;
    return args[index].array;
}

inline void BuiltinResult_Real(RValue& result, double number)
{
    RValueRelease(&result);
    result.real = number;
    result.flags = 0;
    result.kind = ValueKind_Number;
}

// result := a new array of `count` numbers (floats or doubles).
template <typename Number>
void BuiltinResult_RealArray(RValue& result, const Number* values, int32_t count)
{
    RValueRelease(&result);
    CreateArray(&result, 0);
    for (int32_t i = 0; i < count; ++i) {
        const RValue element = RValue_Real(double(values[i]));
        Array_PushValue(result.array, &element);
    }
}
