/*
 * Answers script calls that measure, compare, build and join arrays or fetch an end element.
 * Handlers take their inputs from args and leave the answer in result; the Array_Register
 * functions at the bottom tie them to script names. Handlers that index args without looking at
 * argc are registered through WithArguments with the count they need, while array_create and
 * array_concat are registered bare and test argc themselves. The three builders turn result into
 * an empty array first, so their later early exits still hand back an array.
 */
#include "stdlib/arrays/array_builtins.h"

#include "core/arrays/array_value.h"
#include "core/arrays/ref_dynamic_array.h"
#include "core/builtins/builtin_arguments.h"
#include "core/builtins/builtin_function_table.h"
#include "core/builtins/padded_arguments.h"
#include "core/errors/script_error.h"
#include "core/memory/memory_manager.h"
#include "core/values/value_copy.h"
#include "stdlib/arrays/array_compare.h"
#include "stdlib/calls/script_callback.h"

#include <vector>

namespace {

// Null covers both a value of another kind and an array value that holds no array, so callers need
// one test.
const RefDynamicArrayOfRValue* ArrayOf(const RValue* value)
{
    return RValueKind(value) == ValueKind_Array ? value->array : nullptr;
}

void F_ArrayLength(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    // For anything but an array, result keeps what it held on entry; the 2d forms below set 0
    // first instead.
    if (const RefDynamicArrayOfRValue* array = ArrayOf(&args[0])) RValueSetReal(&result, array->length);
}

void F_ArrayLength2d(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    RValueSetReal(&result, 0);
    const int32_t index = ArgInt32(args, 1);
    const RefDynamicArrayOfRValue* array = ArrayOf(&args[0]);
    // The index is checked before the element is touched. For [[1, 2, 3], 5], index 0 gives 3,
    // while index 1 (not an array) and index 2 (outside) leave the 0.
    if (array == nullptr || index < 0 || index >= array->length) return;
    if (const RefDynamicArrayOfRValue* row = ArrayOf(&array->elements[index])) RValueSetReal(&result, row->length);
}

void F_ArrayHeight2d(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    RValueSetReal(&result, 0);
    const RefDynamicArrayOfRValue* array = argc == 1 ? ArrayOf(&args[0]) : nullptr;
    if (array != nullptr) RValueSetReal(&result, array->length);
}

void F_ArrayEquals(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    if (argc != 2) ScriptError("array_equals :: takes 2 arguments");
    RValueFree(&result);
    result = RValue{.real = 0, .flags = 0, .kind = ValueKind_Bool};
    // Kinds are tested, not pointers: an array value holding null still goes on to Array_Compare,
    // which counts it as length 0.
    if (RValueKind(&args[0]) != ValueKind_Array || RValueKind(&args[1]) != ValueKind_Array) return;
    // Only 0 means equal; the sign and size of any other order are dropped.
    result.real = Array_Compare(args[0].array, args[1].array) == 0 ? 1 : 0;
}

// Positions are stored from the last down, so the array grows once.
void F_ArrayCreate(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    Array_MakeEmpty(&result);
    const int32_t size = argc >= 1 ? ArgInt32(args, 0) : 0;
    if (size <= 0) return;
    if (argc == 1) {
        const RValue zero = RValue_Real(0);
        // One store at the last index is enough: array_create(4) writes only index 3, and growing
        // the array supplies positions 0 to 2.
        return Array_SetValue(&result, &zero, nullptr, size - 1);
    }
    for (int32_t i = size - 1; i >= 0; --i) Array_SetValue(&result, &args[1], nullptr, i);
}

// The function is called for each position from the last down, so the array grows once.
void F_ArrayCreateExt(RValue& result, KWObjectBase* self, KWObjectBase* other, int, RValue* args)
{
    Array_MakeEmpty(&result);
    const int32_t size = ArgInt32(args, 0);
    const RValue* function = ArgMethod(args, 1, true);
    if (function == nullptr || size < 1) return;
    const RValue method = *function;
    for (int32_t i = size - 1; i >= 0; --i) {
        RValue position = RValue_Real(i);
        RValue* arguments[] = {&position};
        RValue answer{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined};
        ScriptCallback_Call(self, other, &answer, 1, &method, arguments);
        Array_SetValue(&result, &answer, nullptr, i);
        // The answer is released on each round, after its store, so nothing it holds builds up
        // over the loop.
        RValueFree(&answer);
    }
}

template <bool First>
void F_ArrayEnd(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    const RefDynamicArrayOfRValue* array = ArgArray(args, 0, false);
    // An empty array has neither element 0 nor element length - 1, so result is left as it was.
    if (array == nullptr || array->length == 0) return;
    RValueAssign(&result, &array->elements[First ? 0 : array->length - 1]);
}

// Every argument's elements in order; the result is filled from its last element backwards, so
// it grows once. Its length is counted first: one long array given many times is refused, as an
// array no index can hold, before anything is written.
void F_ArrayConcat(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    if (argc < 2) return ScriptError("array_concat :: needs at least 2 arguments to operate on");
    Array_MakeEmpty(&result);
    std::vector<const RefDynamicArrayOfRValue*> parts;
    // The sum is 64-bit because several int32 lengths can together pass INT32_MAX.
    int64_t total = 0;
    for (int i = 0; i < argc; ++i) {
        const RefDynamicArrayOfRValue* part = ArgArray(args, i, false);
        // Nothing has been stored yet, so a refused argument leaves an empty result, never a
        // partial one.
        if (part == nullptr) return;
        parts.push_back(part);
        total += part->length;
    }
    if (total > INT32_MAX) return MemoryManager_ReportFailure(uint64_t(total) * sizeof(RValue));
    for (size_t p = parts.size(); p-- > 0;) {
        // Total now becomes the part's start offset. With lengths 2 and 3 it goes from 5 to 2,
        // filling 4, 3, 2, then to 0, filling 1, 0.
        total -= parts[p]->length;
        for (int32_t i = parts[p]->length; i-- > 0;)
            Array_SetValue(&result, &parts[p]->elements[i], nullptr, static_cast<int32_t>(total + i));
    }
}

}  // namespace

void Array_RegisterLengthBuiltins()
{
    Builtin_Register("array_length", WithArguments<1, F_ArrayLength>, 1);
    Builtin_Register("array_length_1d", WithArguments<1, F_ArrayLength>, 1);
    Builtin_Register("array_length_2d", WithArguments<2, F_ArrayLength2d>, 2);
    Builtin_Register("array_height_2d", WithArguments<1, F_ArrayHeight2d>, 1);
}

void Array_RegisterEqualsAndCreate()
{
    Builtin_Register("array_equals", WithArguments<2, F_ArrayEquals>, 2);
    // The bare handler sees the script's own argc, which tells array_create(n) from
    // array_create(n, value).
    Builtin_Register("array_create", F_ArrayCreate, -1);
}

void Array_RegisterFirstAndLast()
{
    Builtin_Register("array_first", WithArguments<1, F_ArrayEnd<true>>, 1);
    Builtin_Register("array_last", WithArguments<1, F_ArrayEnd<false>>, 1);
}

void Array_RegisterCreateExt() { Builtin_Register("array_create_ext", WithArguments<2, F_ArrayCreateExt>, 2); }

void Array_RegisterConcat() { Builtin_Register("array_concat", F_ArrayConcat, -1); }
