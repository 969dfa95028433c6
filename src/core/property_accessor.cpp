/*
 * Makes members whose value is computed by native code. CreatePropertyAccessor packs the bound
 * self, getter and setter into an object's three slots; Array_GetValue spots such an object and
 * lets CallGetter run the getter, while other values are simply copied.
 */
#include "core/property_accessor.h"

#include "core/garbage_collector.h"
#include "core/kw_object_base.h"
#include "core/script_error.h"
#include "core/value_copy.h"

namespace {

constexpr int32_t kBoundSelfSlot = 0;
constexpr int32_t kGetterSlot = 1;
constexpr int32_t kSetterSlot = 2;

void StorePointer(KWObjectBase* accessor, int32_t slot, void* pointer)
{
    RValue* cell = &accessor->slotValues[slot];
    cell->ptr = pointer;
    cell->flags = 0;
    cell->kind = ValueKind_Ptr;
}

bool CallGetter(RValue* result, KWObjectBase* accessor, KWObjectBase* self, int32_t index)
{
    CompiledFn getter = reinterpret_cast<CompiledFn>(accessor->slotValues[kGetterSlot].ptr);
    if (!getter) {
        ScriptError("Unable to get property");
        return true;
    }
    KWObjectBase* bound = static_cast<KWObjectBase*>(accessor->slotValues[kBoundSelfSlot].ptr);
    // The bound self wins over the object being read; self matters only for an accessor created
    // with a null one.
    KWObjectBase* target = bound ? bound : self;
    if (!target) {
        ScriptError("Dynamically bound property called with NULL self");
        return true;
    }
    RValue indexValue;
    // The index is passed even when it is ArrayIndex_None, so a getter tells a plain read from an
    // indexed one by this value, not by the argument count.
    indexValue.i64 = index;
    indexValue.flags = 0;
    indexValue.kind = ValueKind_Int64;
    RValue* arguments[] = {&indexValue};
    getter(target, target, result, 1, arguments);
    // These kinds carry an object the collector manages, so the owner on top is told of the
    // reference the result now holds.
    uint32_t kind = RValueKind(result);
    if (kind == ValueKind_Array || kind == ValueKind_Object || kind == ValueKind_Accessor)
        GcWriteBarrier(GcOwnerTop(), result->object);
    return true;
}

}  // namespace

KWObjectBase* CreatePropertyAccessor(KWObjectBase* boundSelf, CompiledFn getter, CompiledFn setter)
{
    KWObjectBase* accessor = KWObjectBase::Allocate(3, ValueKind_Unset, ObjectKind_Accessor, true);
    accessor->objectFlags |= ObjectFlag_Extensible;
    accessor->className = "Property";
    StorePointer(accessor, kBoundSelfSlot, boundSelf);
    StorePointer(accessor, kGetterSlot, reinterpret_cast<void*>(getter));
    StorePointer(accessor, kSetterSlot, reinterpret_cast<void*>(setter));
    return accessor;
}

bool Array_GetValue(RValue* result, const RValue* value, KWObjectBase* self, int32_t index, bool, bool)
{
    if (RValueKind(value) == ValueKind_Object && value->object && value->object->objectKind == ObjectKind_Accessor)
        return CallGetter(result, value->object, self, index);
    RValueSet(result, value);
    return true;
}
