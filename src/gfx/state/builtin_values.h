// How the graphics builtins read their arguments and build their array results: numbers from
// argument values through the runtime's argument getters, arrays, and new arrays of numbers.
// Main thread only.
#pragma once

#include "core/arrays/array_results.h"
#include "core/arrays/ref_dynamic_array.h"
#include "core/builtins/builtin_arguments.h"
#include "core/values/value.h"
#include "core/values/value_copy.h"

#include <cstdint>

// The arguments given are read by the runtime's argument getters, which report a kind they do
// not take with their type message; an index past the arguments given reads as 0.
inline double BuiltinArg_Real(int argc, const RValue* args, int index)
{
    return index >= 0 && index < argc ? ArgReal(args, index) : 0.0;
}

inline float BuiltinArg_Float(int argc, const RValue* args, int index)
{
    return index >= 0 && index < argc ? ArgFloat(args, index) : 0.0f;
}

// The low 32 bits of the 64-bit truncation, as -1 and 4294967295 are one word.
inline int32_t BuiltinArg_Int32(int argc, const RValue* args, int index)
{
    return index >= 0 && index < argc ? ArgInt32(args, index) : 0;
}

inline uint32_t BuiltinArg_UInt32(int argc, const RValue* args, int index)
{
    return index >= 0 && index < argc ? ArgUInt32(args, index) : 0;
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
