#include "stdlib/arrays/array_element_builtins.h"

#include "core/arrays/array_owner_tokens.h"
#include "core/arrays/array_value.h"
#include "core/arrays/ref_dynamic_array.h"
#include "core/builtins/builtin_arguments.h"
#include "core/builtins/builtin_function_table.h"
#include "core/builtins/padded_arguments.h"
#include "core/errors/script_error.h"
#include "core/values/value_copy.h"

namespace {

// The names of one builtin's messages.
struct Messages {
    const char* count;
    const char* notArray;
    const char* notRow;
    const char* outOfRange;
};

bool HoldsArray(const RValue* value) { return RValueKind(value) == ValueKind_Array && value->array != nullptr; }

void ReportOutOfRange(const char* format) { ScriptError(format, ArrayIndexError.index, ArrayIndexError.length); }

// Reads element `index`, reporting an index outside the array with the builtin's message.
bool ReadAt(RValue* result, RValue* value, KWObjectBase* self, int32_t index, bool referenceMode, const char* message)
{
    ArrayIndexError.set = false;
    if (Array_GetValue(result, value, self, index, referenceMode, false)) return true;
    ReportOutOfRange(message);
    return false;
}

// Stores a copy of the value in place, reporting an index outside the array with the builtin's
// message.
bool StoreAt(RefDynamicArrayOfRValue* array, const RValue* value, KWObjectBase* self, int32_t index, const char* message)
{
    ArrayIndexError.set = false;
    Array_SetValueDirect(array, value, self, index);
    if (!ArrayIndexError.set) return true;
    ReportOutOfRange(message);
    return false;
}

void F_ArrayGet(RValue& result, KWObjectBase* self, KWObjectBase*, int argc, RValue* args)
{
    RValue* array = ArgReferencedValue(args, 0);
    if (RValueKind(array) != ValueKind_Array)
        return ScriptError("array_get :: argument 0 is not an array %d(%08x)", RValueKind(array), RValueKind(array));
    if (array->array == nullptr) return ScriptError("array_get :: takes 2 arguments");
    const bool referenceMode = argc > 2 && ArgBool(args, 2);
    ReadAt(&result, array, self, ArgInt32(args, 1), referenceMode, "array_get :: Index [%d] out of range [%d]");
    // A script keeps what it is given past any resize of the array: the element's address it
    // gets is a plain pointer, which no builtin follows as a reference.
    if (RValueKind(&result) == ValueKind_Ptr) result.flags &= ~ValueFlag_RuntimeReference;
}

// The array the one-dimensional setters write to, or null after the builtin's message.
RefDynamicArrayOfRValue* TargetOf(int argc, RValue* args, const Messages& messages)
{
    const RValue* target = ArgReferencedValue(args, 0);
    if (argc == 3 && HoldsArray(target)) return target->array;
    ScriptError("%s", RValueKind(target) == ValueKind_Array ? messages.count : messages.notArray);
    return nullptr;
}

void F_ArraySet(RValue&, KWObjectBase* self, KWObjectBase*, int argc, RValue* args)
{
    static constexpr Messages messages{"array_set :: takes 3 arguments", "array_set :: argument 0 is not an array",
                                       nullptr, "array_set :: variable Index [%d] out of range [%d]"};
    if (RefDynamicArrayOfRValue* array = TargetOf(argc, args, messages))
        StoreAt(array, &args[2], self, ArgInt32(args, 1), messages.outOfRange);
}

void F_ArraySetPre(RValue& result, KWObjectBase* self, KWObjectBase*, int argc, RValue* args)
{
    static constexpr Messages messages{"array_set_pre :: takes 3 arguments",
                                       "array_set_pre :: argument 0 is not an array", nullptr,
                                       "array_set_pre :: variable Index [%d] out of range [%d]"};
    RefDynamicArrayOfRValue* array = TargetOf(argc, args, messages);
    if (array != nullptr && StoreAt(array, &args[2], self, ArgInt32(args, 1), messages.outOfRange))
        RValueAssign(&result, &args[2]);
}

// The former value is read first; an index outside the array stores nothing.
void F_ArraySetPost(RValue& result, KWObjectBase* self, KWObjectBase*, int, RValue* args)
{
    static constexpr const char* outOfRange = "array_set_post :: variable Index [%d] out of range [%d]";
    RefDynamicArrayOfRValue* array = ArgArray(args, 0, false);
    if (array == nullptr) return;
    const int32_t index = ArgInt32(args, 1);
    if (ReadAt(&result, ArgReferencedValue(args, 0), self, index, false, outOfRange))
        StoreAt(array, &args[2], self, index, outOfRange);
}

// The outer array of a two-dimensional access, or null after the builtin's message. An array
// value without an array is refused silently only where `quietWithoutArray` says so.
RValue* OuterOf(int argc, int needed, RValue* args, const Messages& messages, bool quietWithoutArray)
{
    RValue* outer = ArgReferencedValue(args, 0);
    if (RValueKind(outer) != ValueKind_Array) {
        ScriptError("%s", messages.notArray);
        return nullptr;
    }
    if (argc == needed && outer->array != nullptr) return outer;
    if (argc != needed || !quietWithoutArray) ScriptError("%s", messages.count);
    return nullptr;
}

// Reads the row of a setter in reference mode under the outer array's owner, so that a shared
// row is made writable first; its address, or null after the builtin's message. An element that
// is no array is refused before the reference-mode read would replace it by an empty array.
RValue* WritableRow(RValue* outer, KWObjectBase* self, int32_t row, const Messages& messages)
{
    if (const RValue* existing = Array_ElementAddress(outer, row); existing != nullptr && !HoldsArray(existing)) {
        ScriptError("%s", messages.notRow);
        return nullptr;
    }
    RValueSlot reference;
    ArrayOwnerScope owner(outer->array->owner);
    if (!ReadAt(&reference.value, outer, self, row, true, messages.outOfRange)) return nullptr;
    RValue* cell = RValueKind(&reference.value) == ValueKind_Ptr ? static_cast<RValue*>(reference.value.ptr) : nullptr;
    if (cell != nullptr && HoldsArray(cell)) return cell;
    ScriptError("%s", messages.notRow);
    return nullptr;
}

void F_ArrayGet2D(RValue& result, KWObjectBase* self, KWObjectBase*, int argc, RValue* args)
{
    static constexpr Messages messages{"array_get_2D :: takes 3 arguments", "array_get_2D :: argument 0 is not an array",
                                       "array_get_2D :: first referenced entry is not an array",
                                       "array_get_2d :: variable Index [%d] out of range [%d]"};
    RValue* outer = OuterOf(argc, 3, args, messages, false);
    if (outer == nullptr) return;
    RValueSlot row;
    {
        ArrayOwnerScope owner(outer->array->owner);
        if (!ReadAt(&row.value, outer, self, ArgInt32(args, 1), false, messages.outOfRange)) return;
    }
    if (!HoldsArray(&row.value)) return ScriptError("%s", messages.notRow);
    ReadAt(&result, &row.value, self, ArgInt32(args, 2), false, messages.outOfRange);
}

// The store of the two-dimensional setters: the row is the outer array's element, written as
// its owner writes it.
bool StoreInRow(RValue* outer, RValue* row, const RValue* value, KWObjectBase* self, int32_t column, const char* message)
{
    ArrayOwnerScope owner(outer->array->owner);
    ArrayIndexError.set = false;
    Array_SetValue(row, value, self, column);
    if (!ArrayIndexError.set) return true;
    ReportOutOfRange(message);
    return false;
}

void F_ArraySet2D(RValue&, KWObjectBase* self, KWObjectBase*, int argc, RValue* args)
{
    static constexpr Messages messages{"array_set_2d :: takes 4 arguments", "array_set_2d :: argument 0 is not an array",
                                       "array_set_2D :: first referenced entry is not an array",
                                       "array_set_2d :: variable Index [%d] out of range [%d]"};
    RValue* outer = OuterOf(argc, 4, args, messages, true);
    RValue* row = outer != nullptr ? WritableRow(outer, self, ArgInt32(args, 1), messages) : nullptr;
    if (row != nullptr) StoreInRow(outer, row, &args[3], self, ArgInt32(args, 2), messages.outOfRange);
}

// The result is the stored value; after an index outside the arrays it stays undefined rather
// than holding the address of the row.
void F_ArraySet2DPre(RValue& result, KWObjectBase* self, KWObjectBase*, int argc, RValue* args)
{
    static constexpr Messages messages{"array_set_2d_pre :: takes 4 arguments",
                                       "array_set_2d_pre :: argument 0 is not an array",
                                       "array_set_2D_pre :: first referenced entry is not an array",
                                       "array_set_2d_pre :: variable Index [%d] out of range [%d]"};
    RValue* outer = OuterOf(argc, 4, args, messages, false);
    RValue* row = outer != nullptr ? WritableRow(outer, self, ArgInt32(args, 1), messages) : nullptr;
    if (row != nullptr && StoreInRow(outer, row, &args[3], self, ArgInt32(args, 2), messages.outOfRange))
        RValueAssign(&result, &args[3]);
}

void F_ArraySet2DPost(RValue& result, KWObjectBase* self, KWObjectBase*, int argc, RValue* args)
{
    static constexpr Messages messages{"array_set_2d_post :: takes 4 arguments",
                                       "array_set_2d_post :: argument 0 is not an array",
                                       "array_set_2D_post :: first referenced entry is not an array",
                                       "array_set_2d_post :: variable Index [%d] out of range [%d]"};
    RValue* outer = OuterOf(argc, 4, args, messages, false);
    RValue* row = outer != nullptr ? WritableRow(outer, self, ArgInt32(args, 1), messages) : nullptr;
    if (row == nullptr) return;
    const int32_t column = ArgInt32(args, 2);
    if (ReadAt(&result, row, self, column, false, messages.outOfRange))
        StoreInRow(outer, row, &args[3], self, column, messages.outOfRange);
}

// The owner is a number naming a token, never an address.
void F_ArraySetOwner(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    CurrentArrayOwner = ArrayOwner_Token(ArgInt64(args, 0));
}

}  // namespace

void Array_RegisterElementBuiltins()
{
    Builtin_Register("array_get", WithArguments<2, F_ArrayGet>, 2);
    Builtin_Register("array_set", WithArguments<3, F_ArraySet>, 3);
    Builtin_Register("array_set_pre", WithArguments<3, F_ArraySetPre>, 3);
    Builtin_Register("array_set_post", WithArguments<3, F_ArraySetPost>, 3);
    Builtin_Register("array_get_2D", WithArguments<3, F_ArrayGet2D>, 2);
    Builtin_Register("array_set_2D", WithArguments<4, F_ArraySet2D>, 3);
    Builtin_Register("array_set_2D_pre", WithArguments<4, F_ArraySet2DPre>, 3);
    Builtin_Register("array_set_2D_post", WithArguments<4, F_ArraySet2DPost>, 3);
}

void Array_RegisterOwnerBuiltin() { Builtin_Register("@@array_set_owner@@", WithArguments<1, F_ArraySetOwner>, 1); }
