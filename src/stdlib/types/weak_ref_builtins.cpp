/*
 * Creates weak references and answers whether the objects they point at still exist. Creation
 * links both ways: the reference stores its target, and the target is told of the reference. Alive
 * means just that the reference's target pointer is not null, so neither query touches the target
 * itself. Both queries recognise references through one shared kind check, and leave the result as
 * the caller set it when they have nothing to answer.
 */
#include "stdlib/types/weak_ref_builtins.h"

#include "core/arrays/ref_dynamic_array.h"
#include "core/builtins/builtin_arguments.h"
#include "core/builtins/builtin_function_table.h"
#include "core/errors/script_error.h"
#include "core/objects/weak_ref.h"
#include "core/values/value_copy.h"

#include <algorithm>

namespace {

// Frees whatever the result holds before overwriting it, because a plain assignment would drop a
// held value without releasing it.
void SetUndefined(RValue& result)
{
    RValueFree(&result);
    result = RValue{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined};
}

// Gives null for a value that is no object, a null object or an object of another kind. The
// objectKind test has to come before the static_cast, which checks nothing itself.
const CWeakRef* AsWeakRef(const RValue* value)
{
    if (RValueKind(value) != ValueKind_Object || value->object == nullptr) return nullptr;
    if (value->object->objectKind != ObjectKind_WeakRef) return nullptr;
    return static_cast<const CWeakRef*>(value->object);
}

void F_WeakRefCreate(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    if (argc != 1) return ScriptError("incorrect number of arguments to weak_ref_create");
    if (RValueKind(&args[0]) != ValueKind_Object || args[0].object == nullptr)
        return ScriptError("invalid argument passed to weak_ref_create");
    auto* weakRef = new CWeakRef();
    weakRef->SetTarget(args[0].object);
    // The target has to know its weak references so that target can be cleared when it goes;
    // without this call the new reference would keep a dangling pointer.
    args[0].object->AddWeakRef(weakRef);
    RValueFree(&result);
    result = RValue{.object = weakRef, .flags = 0, .kind = ValueKind_Object};
}

void F_WeakRefAlive(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    if (argc != 1) return ScriptError("incorrect number of arguments to weak_ref_alive");
    // An argument that is no weak reference raises no error; the result then stays as it was
    // passed in.
    if (const CWeakRef* weakRef = AsWeakRef(&args[0])) RValueSetBool(&result, weakRef->target != nullptr);
}

// True or false when every element of the range is a weak reference, else undefined. The range's
// bounds are computed in 64 bits, so an offset and count near the int32 limits cannot wrap.
void F_WeakRefAnyAlive(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    if (argc < 1 || argc > 3) return ScriptError("incorrect number of arguments to weak_ref_any_alive");
    if (RValueKind(&args[0]) != ValueKind_Array) return ScriptError("first argument to weak_ref_any_alive is not an array");
    const RefDynamicArrayOfRValue* array = args[0].array;
    if (array == nullptr || (array->elements == nullptr && array->length > 0)) return ScriptError("array passed to weak_ref_any_alive is invalid");
    const int64_t length = array->length;
    const int64_t offset = argc > 1 ? ArgInt32(args, 1) : 0;
    const int64_t count = argc > 2 ? ArgInt32(args, 2) : length;
    const int64_t start = std::max<int64_t>(offset, 0);
    // An empty array ends here too, since start 0 is not below length 0.
    if (start >= length) return;
    // Clips the range to the array. With length 10, offset -2 and count 5, the sum 3 is below 10,
    // so taken is 5 - 2 = 3 and elements 0 to 2 are read. With offset 8 and count 5, the sum 13 is
    // past the end, so taken is 10 - 8 = 2.
    const int64_t taken = offset + count < length ? count + std::min<int64_t>(offset, 0) : length - start;
    if (taken < 1) return;
    RValueSetBool(&result, false);
    // Once cleared this stays false, so a live reference found after a wrong element no longer
    // changes the result.
    bool allWeak = true;
    for (int64_t i = start; i < start + taken; ++i) {
        const CWeakRef* weakRef = AsWeakRef(&array->elements[i]);
        if (weakRef == nullptr) allWeak = false;
        else if (weakRef->target != nullptr && allWeak) RValueSetBool(&result, true);
    }
    if (!allWeak) SetUndefined(result);
}

}  // namespace

void WeakRef_RegisterBuiltins()
{
    Builtin_Register("weak_ref_create", F_WeakRefCreate, 1);
    Builtin_Register("weak_ref_alive", F_WeakRefAlive, 1);
    // Registered with -1 because the count varies; the function checks for 1 to 3 arguments
    // itself.
    Builtin_Register("weak_ref_any_alive", F_WeakRefAnyAlive, -1);
}
