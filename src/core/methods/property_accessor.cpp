/*
 * Builds accessor objects out of three raw pointers and calls the native functions kept in them.
 * Both calls go the same way: fetch the function from its slot, let CallSelf choose the object,
 * wrap the index as a value and call with that object as self and other. A missing function or
 * self is reported through ScriptError and the call is skipped.
 */
#include "core/methods/property_accessor.h"

#include "core/errors/script_error.h"
#include "core/gc/garbage_collector.h"
#include "core/methods/method_call.h"
#include "core/objects/kw_object_base.h"
#include "core/values/value_copy.h"

namespace {

constexpr int32_t kBoundSelfSlot = 0;
constexpr int32_t kGetterSlot = 1;
constexpr int32_t kSetterSlot = 2;

// Overwrites the cell without releasing it, which suits the freshly allocated slots it is used on.
// A null pointer is stored as well and later reads as not given.
void StorePointer(KWObjectBase* accessor, int32_t slot, void* pointer)
{
    RValue* cell = &accessor->slotValues[slot];
    cell->ptr = pointer;
    cell->flags = 0;
    cell->kind = ValueKind_Ptr;
}

CompiledFn FunctionIn(KWObjectBase* accessor, int32_t slot)
{
    return reinterpret_cast<CompiledFn>(accessor->slotValues[slot].ptr);
}

// The self a call runs with; null (after the report) when there is none.
KWObjectBase* CallSelf(KWObjectBase* accessor, KWObjectBase* self)
{
    // A bound self takes precedence over the object being accessed.
    KWObjectBase* bound = static_cast<KWObjectBase*>(accessor->slotValues[kBoundSelfSlot].ptr);
    KWObjectBase* target = bound ? bound : self;
    if (!target) ScriptError("Dynamically bound property called with NULL self");
    return target;
}

RValue IndexArgument(int32_t index)
{
    RValue argument;
    argument.i64 = index;
    argument.flags = 0;
    argument.kind = ValueKind_Int64;
    return argument;
}

}  // namespace

KWObjectBase* CreatePropertyAccessor(KWObjectBase* boundSelf, CompiledFn getter, CompiledFn setter)
{
    // Three slots, for the bound self, the getter and the setter; the slot constants above must
    // stay below this count.
    KWObjectBase* accessor = KWObjectBase::Allocate(3, ValueKind_Unset, ObjectKind_Accessor, true);
    InstallDefaultPropertyHooks(accessor);
    accessor->className = "Property";
    StorePointer(accessor, kBoundSelfSlot, boundSelf);
    StorePointer(accessor, kGetterSlot, reinterpret_cast<void*>(getter));
    StorePointer(accessor, kSetterSlot, reinterpret_cast<void*>(setter));
    return accessor;
}

void PropertyAccessor_Get(RValue* result, KWObjectBase* accessor, KWObjectBase* self, int32_t index)
{
    CompiledFn getter = FunctionIn(accessor, kGetterSlot);
    // On this path and on the one without a self, result is left as the caller passed it.
    if (!getter) return ScriptError("Unable to get property");
    KWObjectBase* target = CallSelf(accessor, self);
    if (!target) return;
    RValue indexArgument = IndexArgument(index);
    RValue* arguments[] = {&indexArgument};
    getter(target, target, result, 1, arguments);
    // A result that refers to an array or object is reported to the collector against the current
    // owner, since the getter's caller is about to hold it.
    uint32_t kind = RValueKind(result);
    if (kind == ValueKind_Array || kind == ValueKind_Object || kind == ValueKind_Accessor)
        GcWriteBarrier(GcOwnerTop(), result->object);
}

void PropertyAccessor_Set(KWObjectBase* accessor, KWObjectBase* self, const RValue* value, int32_t index)
{
    CompiledFn setter = FunctionIn(accessor, kSetterSlot);
    if (!setter) return ScriptError("Unable to set property");
    KWObjectBase* target = CallSelf(accessor, self);
    if (!target) return;
    // A plain copy that takes no reference: the caller's value must stay alive during the call,
    // and nothing is released for it afterwards.
    RValue newValue = *value;
    RValue indexArgument = IndexArgument(index);
    RValue* arguments[] = {&newValue, &indexArgument};
    // Setters share the getter's signature and so need somewhere to write a result; it starts
    // unset and is released unread.
    RValue scratch;
    RValueSetUnset(&scratch);
    setter(target, target, &scratch, 1, arguments);
    RValueRelease(&scratch);
}
