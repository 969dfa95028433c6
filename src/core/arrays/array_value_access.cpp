#include "core/arrays/array_value.h"

#include "core/arrays/array_value_internal.h"
#include "core/arrays/ref_dynamic_array.h"
#include "core/errors/script_error.h"
#include "core/gc/garbage_collector.h"
#include "core/methods/property_accessor.h"
#include "core/objects/global_object.h"
#include "core/values/value_copy.h"

#include <cstdint>

namespace {

// The accessor is taken out first, because `result` may be the value that holds it.
bool ReadThroughAccessor(RValue* result, KWObjectBase* accessor, KWObjectBase* self, int32_t index)
{
    RValueRelease(result);
    result->i64 = 0;
    result->kind = ValueKind_Undefined;
    PropertyAccessor_Get(result, accessor, self, index);
    return true;
}

bool ReadElement(RValue* result, RefDynamicArrayOfRValue* array, KWObjectBase* self, int32_t index)
{
    LastElementContainer = nullptr;
    RValue* element = &array->elements[index];
    if (IsPropertyAccessor(element)) return ReadThroughAccessor(result, element->object, self, index);
    RValueAssign(result, element);
    return true;
}

// The element is made an array, so that a nested write has one to write into.
bool ReferToElement(RValue* result, RefDynamicArrayOfRValue* array, int32_t index)
{
    RValue* element = &array->elements[index];
    if (RValueKind(element) != ValueKind_Array || !element->array) {
        RValueRelease(element);
        element->array = Array_Create();
        element->kind = ValueKind_Array;
        GcWriteBarrier(array, element->array);
    }
    RValueRelease(result);
    result->ptr = element;
    result->flags = ValueFlag_RuntimeReference;
    result->kind = ValueKind_Ptr;
    LastElementContainer = array;
    return true;
}

// A grown write clones first: growing an array that other values share would change theirs.
RefDynamicArrayOfRValue* ArrayToGrow(RValue* value, KWObjectBase* self)
{
    RefDynamicArrayOfRValue* array = value->array;
    if (!ArrayCopyOnWrite || array->OwnedBy(CurrentArrayOwner)) return array;
    array = Array_CloneRange(array, CurrentArrayOwner, 0, ArrayCount_All);
    value->array = array;
    GcWriteBarrier(self ? self : GlobalObject, array);
    return array;
}

// `value` is not read again once the array grew: it may be an element of that same array, whose
// elements the growth moves.
bool ReadFromArray(RValue* result, RValue* value, KWObjectBase* self, int32_t index, bool referenceMode, bool grow)
{
    RefDynamicArrayOfRValue* array = value->array;
    if (array) array->ClaimOwner();
    if (index >= 0 && array) {
        bool covered = true;
        if (referenceMode && grow) {
            array = ArrayToGrow(value, self);
            covered = GrowToCover(array, index);
        }
        if (covered && index < array->length)
            return referenceMode ? ReferToElement(result, array, index) : ReadElement(result, array, self, index);
    }
    FillIndexError(index, array ? array->length : 0);
    RValueRelease(result);
    *result = RValue_Real(0.0);
    return false;
}

// A value that stores into itself is held by a counted copy while the target changes.
void SetValueFromItself(RValue* target, KWObjectBase* self, int32_t index)
{
    RValue held = *target;
    RValueCopy(&held, target);
    Array_SetValue(target, &held, self, index);
    RValueRelease(&held);
}

}  // namespace

// An accessor answers before anything else: a reference-mode read must not turn the accessor
// member (often a shared prototype's) into an array.
bool Array_GetValue(RValue* result, RValue* value, KWObjectBase* self, int32_t index, bool referenceMode, bool grow)
{
    if (IsPropertyAccessor(value)) return ReadThroughAccessor(result, value->object, self, index);
    const bool isArray = RValueKind(value) == ValueKind_Array;
    if (index == ArrayIndex_None) {
        if (isArray && value->array) value->array->ClaimOwner();
        RValueAssign(result, value);
        return true;
    }
    if (!isArray) {
        if (!referenceMode) {
            ScriptError("trying to index a variable which is not an array");
            RValueAssign(result, value);
            return true;
        }
        MakeArrayValue(value);
    }
    return ReadFromArray(result, value, self, index, referenceMode, grow);
}

void Array_SetValue(RValue* target, const RValue* value, KWObjectBase* self, int32_t index)
{
    const bool isArray = RValueKind(target) == ValueKind_Array;
    if (IsPropertyAccessor(target) || (!isArray && index == ArrayIndex_None))
        return RValue_AssignOrSet(target, value, self, index);
    if (index == ArrayIndex_None) {
        if (RValueKind(value) == ValueKind_Array && value->array) value->array->ClaimOwner();
        RValueAssign(target, value);
        return;
    }
    if (value == target) return SetValueFromItself(target, self, index);
    HoldArrayForWriting(target);
    target->array->ClaimOwner();
    Array_SetValueDirect(target->array, value, self, index);
}

void Array_SetValueDirect(RefDynamicArrayOfRValue* array, const RValue* value, KWObjectBase* self, int32_t index)
{
    if (array->arrayFlags & ArrayFlag_Immutable) return ScriptError("Unable to write to immutable array");
    if (index < 0) return FillIndexError(index, array->length);
    if (index >= array->length) {
        // A value taken from this array's own storage moves with the storage.
        const uintptr_t start = reinterpret_cast<uintptr_t>(array->elements);
        const uintptr_t at = reinterpret_cast<uintptr_t>(value);
        const bool inside = array->elements && at >= start && at < start + sizeof(RValue) * static_cast<size_t>(array->length);
        if (!GrowToCover(array, index)) return;
        if (inside) value = reinterpret_cast<const RValue*>(reinterpret_cast<uintptr_t>(array->elements) + (at - start));
    }
    GcOwnerScope receiver(array);
    RValue_AssignOrSet(&array->elements[index], value, self, index);
}

void RValue_AssignOrSet(RValue* cell, const RValue* value, KWObjectBase* self, int32_t index)
{
    if (IsPropertyAccessor(cell)) return PropertyAccessor_Set(cell->object, self, value, index);
    if (cell != value) RValueAssign(cell, value);
}
