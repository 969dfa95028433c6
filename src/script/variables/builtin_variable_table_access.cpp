// Reads and writes of one variable of one object by id: instance builtins through their getter
// and setter, every other id through the object's members and its prototype chain.
#include "core/arrays/array_value.h"
#include "core/builtins/builtin_variable_table.h"
#include "core/errors/script_error.h"
#include "core/gc/garbage_collector.h"
#include "core/methods/property_accessor.h"
#include "core/objects/inherited_member_cache.h"
#include "core/objects/kw_object_base.h"
#include "core/values/value_copy.h"
#include "script/instances/instance.h"

namespace {

// A member made for a by-reference read of a variable that exists nowhere: an empty array.
RValue* AddArrayMember(KWObjectBase* object, int32_t id)
{
    RValue* cell = object->GetOrAddMapMember(id);
    RValueRelease(cell);
    cell->array = Array_Create();
    cell->flags = 0;
    cell->kind = ValueKind_Array;
    GcWriteBarrier(object, cell->array);
    return cell;
}

// A member the object lacks is written through an accessor its immediate prototype holds, else
// made.
RValue* CellForNewMember(KWObjectBase* object, int32_t id)
{
    if (object->prototype) {
        RValue* inherited = object->prototype->FindMember(id);
        if (inherited && IsPropertyAccessor(inherited)) return inherited;
    }
    return object->GetOrAddMapMember(id);
}

// Values that hold no reference need no owner, barrier or accessor test to be copied.
bool HoldsNoReference(const RValue* value) { return !IsReferenceKind(value->kind); }

// A set member of the slot array or the variable slots; null for everything else, which the map
// and the general paths answer. Kept to inline code, so that the common access calls nothing.
[[gnu::always_inline]] inline RValue* SetSlotMember(const KWObjectBase* object, int32_t id)
{
    RValue* cell = object->HasSlot(id) ? &object->slotValues[id] : object->VariableSlot(id);
    return cell != nullptr && RValueKind(cell) != ValueKind_Unset ? cell : nullptr;
}

[[gnu::noinline]] bool ReadBuiltin(CInstance* instance, int32_t id, int32_t arrayIndex, RValue* out)
{
    RValueRelease(out);
    RValueSetUnset(out);
    return BuiltinVariables.entries[id].getter(instance, arrayIndex, out);
}

// The object's own member `id`, else the one it inherits.
InheritedMember FindMemberToRead(KWObjectBase* object, int32_t id)
{
    InheritedMember found{object, object->FindMember(id)};
    if (found.cell == nullptr && object->prototype != nullptr) found = InheritedMembers_Find(object->prototype, id);
    return found;
}

// ReadMember's general path: a member found nowhere, inherited past the cache, read through its
// array, or holding a reference or read into a value that holds one.
[[gnu::noinline]] bool ReadMemberAny(KWObjectBase* object, int32_t id, int32_t arrayIndex, RValue* out,
                                     bool byReference, bool forWrite)
{
    RValueRelease(out);
    RValueSetUnset(out);
    InheritedMember found = FindMemberToRead(object, id);
    // A member inherited from a prototype (a method's shared value) is copied as an own one is.
    if (found.cell != nullptr && arrayIndex == ArrayIndex_None && HoldsNoReference(found.cell)) {
        RValueCopyWords(out, found.cell);
        return true;
    }
    if (found.cell == nullptr) {
        if (!byReference) return false;
        found = {object, AddArrayMember(object, id)};
    }
    ArrayOwnerScope owner(found.holder);
    return Array_GetValue(out, found.cell, object, arrayIndex, byReference, forWrite);
}

// A value holding no reference, read into one holding none, from an own member or one the
// inherited-member cache has at hand: copied without a call.
bool ReadMember(KWObjectBase* object, int32_t id, int32_t arrayIndex, RValue* out, bool byReference, bool forWrite)
{
    RValue* cell = object->FindMember(id);
    if (cell == nullptr && object->prototype != nullptr) cell = InheritedMembers_Cached(object->prototype, id).cell;
    if (cell != nullptr && arrayIndex == ArrayIndex_None && HoldsNoReference(cell) && HoldsNoReference(out)) {
        RValueCopyWords(out, cell);
        return true;
    }
    return ReadMemberAny(object, id, arrayIndex, out, byReference, forWrite);
}

[[gnu::noinline]] bool WriteObjectMember(KWObjectBase* object, int32_t id, int32_t arrayIndex, RValue* value)
{
    RValue* cell = object->FindMember(id);
    if (cell == nullptr) cell = CellForNewMember(object, id);
    if (arrayIndex == ArrayIndex_None && HoldsNoReference(value) && HoldsNoReference(cell)) {
        RValueCopyWords(cell, value);
        return true;
    }
    GcOwnerScope owner(object);
    Array_SetValue(cell, value, object, arrayIndex);
    return true;
}

}  // namespace

bool Variable_ReadBySlotAny(KWObjectBase* object, int32_t id, int32_t arrayIndex, RValue* out, bool byReference,
                            bool forWrite)
{
    if (Variable_IsInstanceBuiltinOf(object, id)) return ReadBuiltin(static_cast<CInstance*>(object), id, arrayIndex, out);
    return ReadMember(object, id, arrayIndex, out, byReference, forWrite);
}

bool Variable_WriteInstanceBuiltin(KWObjectBase* instance, int32_t id, int32_t arrayIndex, RValue value)
{
    const BuiltinVariableEntry& entry = BuiltinVariables.entries[id];
    if (entry.settable) [[likely]]
        return entry.setter(static_cast<CInstance*>(instance), arrayIndex, &value);
    ScriptError("unable to set built in variable %s\n", entry.name);
    return false;
}

bool Variable_WriteBySlotAny(KWObjectBase* object, int32_t id, int32_t arrayIndex, RValue* value)
{
    if (Variable_IsInstanceBuiltinOf(object, id)) return Variable_WriteInstanceBuiltin(object, id, arrayIndex, *value);
    RValue* cell = SetSlotMember(object, id);
    if (cell != nullptr && arrayIndex == ArrayIndex_None && HoldsNoReference(cell) && HoldsNoReference(value)) {
        RValueCopyWords(cell, value);
        return true;
    }
    return WriteObjectMember(object, id, arrayIndex, value);
}
