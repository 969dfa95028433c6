#include "stdlib/arrays/array_reshape_builtins.h"

#include "core/arrays/array_value.h"
#include "core/arrays/ref_dynamic_array.h"
#include "core/builtins/builtin_arguments.h"
#include "core/builtins/builtin_function_table.h"
#include "core/builtins/padded_arguments.h"
#include "core/errors/script_error.h"
#include "core/memory/memory_manager.h"
#include "core/values/value_copy.h"

#include <algorithm>
#include <cstring>

namespace {

// False after the out-of-memory report when a length of `length` elements cannot be held.
bool LengthFits(int64_t length)
{
    if (length <= INT32_MAX) return true;
    MemoryManager_ReportFailure(static_cast<uint64_t>(length) * sizeof(RValue));
    return false;
}

// Stores copies of `count` values at `start` onwards, the last first so that the array grows
// once.
void StoreValues(RefDynamicArrayOfRValue* array, const RValue* values, int32_t count, int64_t start, KWObjectBase* self)
{
    if (!LengthFits(start + count)) return;
    ArrayOwnerScope owner(array->owner);
    for (int32_t i = count; i-- > 0;) Array_SetValueDirect(array, &values[i], self, static_cast<int32_t>(start + i));
}

// Only the source positions that lie inside the source are walked, so a huge count costs
// nothing; the destination grows as needed.
void F_ArrayCopy(RValue&, KWObjectBase* self, KWObjectBase*, int argc, RValue* args)
{
    if (argc != 5) ScriptError("array_copy :: takes 5 arguments");
    RefDynamicArrayOfRValue* destination = ArgArray(args, 0, true);
    const RefDynamicArrayOfRValue* source = destination != nullptr ? ArgArray(args, 2, false) : nullptr;
    if (source == nullptr) return;
    const int64_t to = ArgInt32(args, 1);
    const int64_t from = ArgInt32(args, 3);
    const int64_t count = ArgInt32(args, 4);
    const int64_t first = std::max<int64_t>(0, -from);
    const int64_t end = std::min<int64_t>(count, source->length - from);
    if (end > first && !LengthFits(to + end)) return;
    for (int64_t k = end; k-- > first;)
        Array_SetValueDirect(destination, &source->elements[from + k], self, static_cast<int32_t>(to + k));
}

void F_ArrayResize(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    if (RefDynamicArrayOfRValue* array = ArgArray(args, 0, true)) Array_SetLength(array, ArgInt32(args, 1));
}

void F_ArrayPush(RValue&, KWObjectBase* self, KWObjectBase*, int argc, RValue* args)
{
    RefDynamicArrayOfRValue* array = argc >= 1 ? ArgArray(args, 0, true) : nullptr;
    if (array != nullptr && argc >= 2) StoreValues(array, args + 1, argc - 1, array->length, self);
}

void F_ArrayPop(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    RefDynamicArrayOfRValue* array = ArgArray(args, 0, true);
    if (array == nullptr || array->length == 0) return;
    RValueAssign(&result, &array->elements[array->length - 1]);
    Array_SetLength(array, array->length - 1);
}

// An index inside the array opens a gap of zeros for the values; one beyond it pads with zeros.
void F_ArrayInsert(RValue&, KWObjectBase* self, KWObjectBase*, int argc, RValue* args)
{
    RefDynamicArrayOfRValue* array = argc >= 1 ? ArgArray(args, 0, true) : nullptr;
    if (array == nullptr || argc < 2) return;
    const int32_t index = ArgInt32(args, 1);
    if (index < 0) return ScriptError("array_insert :: base index cannot be negative");
    const int32_t count = argc - 2;
    if (count < 1) return;
    const int32_t oldLength = array->length;
    if (index < oldLength) {
        if (!LengthFits(int64_t{oldLength} + count) || !Array_SetLength(array, oldLength + count)) return;
        RValue* at = array->elements + index;
        std::memmove(static_cast<void*>(at + count), at, static_cast<size_t>(oldLength - index) * sizeof(RValue));
        std::memset(static_cast<void*>(at), 0, static_cast<size_t>(count) * sizeof(RValue));
    }
    StoreValues(array, args + 2, count, index, self);
}

// The deleted elements are released, the later ones move down over them and the tail that
// frees up holds zeros, which the shorter length then drops.
void F_ArrayDelete(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    RefDynamicArrayOfRValue* array = ArgArray(args, 0, true);
    if (array == nullptr) return;
    const int32_t index = ArgInt32(args, 1);
    const int32_t count = ArgInt32(args, 2);
    if (index < 0) return ScriptError("array_delete :: base index cannot be negative");
    if (count < 0) return ScriptError("array_delete :: count delete cannot be negative");
    if (index > array->length) return ScriptError("array_delete :: index is not within the array bounds");
    const int32_t length = array->length;
    const int32_t deleted = std::min(count, length - index);
    if (deleted == 0) return;
    RValue* at = array->elements + index;
    for (int32_t i = 0; i < deleted; ++i) RValueFree(&at[i]);
    std::memmove(static_cast<void*>(at), at + deleted, static_cast<size_t>(length - index - deleted) * sizeof(RValue));
    std::memset(static_cast<void*>(array->elements + length - deleted), 0, static_cast<size_t>(deleted) * sizeof(RValue));
    Array_SetLength(array, length - deleted);
}

}  // namespace

void Array_RegisterReshapeBuiltins()
{
    Builtin_Register("array_copy", WithArguments<5, F_ArrayCopy>, 5);
    Builtin_Register("array_resize", WithArguments<2, F_ArrayResize>, 2);
    Builtin_Register("array_push", F_ArrayPush, -1);
    Builtin_Register("array_pop", WithArguments<1, F_ArrayPop>, 1);
    Builtin_Register("array_insert", F_ArrayInsert, -1);
    Builtin_Register("array_delete", WithArguments<3, F_ArrayDelete>, 3);
}
