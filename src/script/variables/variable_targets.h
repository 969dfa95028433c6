// Variables addressed through targets: all instances, every instance of an object (and of its
// descendants), one instance id or no instance, for compiled code and the VM, with the lookup
// errors scripts see. Each instance is read or written through the single-object operations of
// the builtin variable table. Self and other are resolved by the callers. Main thread only.
#pragma once

#include "core/arrays/array_value.h"
#include "core/builtins/builtin_variable_table.h"
#include "core/values/value.h"
#include "script/code/script.h"
#include "script/instances/instance.h"
#include "script/instances/instance_table.h"
#include "script/instances/object_table.h"

#include <cstdint>

class CInstance;
class KWObjectBase;

// Set when a target had no instance to read; shared with the VM's error reports.
inline constexpr bool& VariableInstanceNotFound = ArrayIndexError.instanceNotFound;

// For compiled code: true, with out untouched, when an object index or instance id has no active
// instance; reports a failed read ("Variable Index [..] out of range", "Unable to find any
// instance ...", "Variable Get ...") and answers false.
bool Variable_ReadOnTarget(int32_t target, int32_t id, int32_t arrayIndex, RValue* out, bool byReference,
                           bool forWrite);

// For the VM, which reports from the shared error state: false, with VariableInstanceNotFound set,
// whenever the target has no instance.
bool Variable_ReadOnTargetQuiet(int32_t target, int32_t id, int32_t arrayIndex, RValue* out, bool byReference,
                                bool forWrite);

// Writes through builtin setters on every matching active instance, reporting a target without one.
bool Variable_SetOnTarget(int32_t target, int32_t id, int32_t arrayIndex, RValue* value);

// Writes straight into the members of every matching active instance, never through setters, and
// reports nothing.
bool Variable_WriteOnTarget(int32_t target, int32_t id, int32_t arrayIndex, RValue* value);

// The instance a dot access on an object index or instance id refers to; null after a report.
CInstance* Instance_FindFirstOfObject(int32_t index);

// The owner name of the VM's variable error messages: an object name, "accessor", "function",
// "struct", a class name, or "<unknown_object>" (which also sets VariableInstanceNotFound).
const char* Variable_OwnerName(KWObjectBase* self, KWObjectBase* other, int32_t target, int32_t id);

// The failed read's report of Variable_ReadOnTarget, from the shared error state.
void Variable_ReportFailedRead(int32_t target, int32_t id, int32_t arrayIndex);

// Compiled code's read of a variable on a target, reporting what the quiet read failed on.
bool GetObjectVariableAny(int32_t target, int32_t id, int32_t arrayIndex, RValue* result);

// The instance heading an object's list, active or not; null for an instance id, an unknown
// object or an empty list.
inline CInstance* FirstListed(int32_t target)
{
    if (target >= InstanceIdBase) return nullptr;
    const CObjectDef* object = ObjectHash_Find(target);
    return object != nullptr ? object->allInstances.first : nullptr;
}

// The object's first instance when it heads the object's own list and is active, else null. The
// general walk finds this same instance first, and looks further only when this answers null.
inline CInstance* FirstListedWhenActive(int32_t target)
{
    CInstance* first = FirstListed(target);
    if (first == nullptr) return nullptr;
    return (first->flags & InstanceFlags_Inactive) == 0 ? first : nullptr;
}

// The cell of a set variable slot holding no reference on the object's listed active first
// instance, for a read used on the spot; null when GetObjectVariable must read it. A variable
// slot's id is never a builtin's, so no builtin test is needed. The shared error state is reset as
// the general read resets it.
inline const RValue* ObjectVariableCell(int32_t target, int32_t id)
{
    const CInstance* instance = FirstListedWhenActive(target);
    if (instance == nullptr || !instance->HasVariableSlot(id)) return nullptr;
    const RValue* cell = instance->VariableSlot(id);
    if (!IsPlainSetKind(cell->kind)) return nullptr;
    VariableInstanceNotFound = false;
    ArrayIndexError.set = false;
    return cell;
}

// Remembers in `site` the object's first listed instance and its slot for `id`; false, leaving
// the site as it was, when the object lists no instance or the instance has no such slot.
bool Variable_RememberObjectSite(ObjectVariableSite& site, int32_t target, int32_t id);

// ObjectVariableCell through the record: while no instance list changed, the first listed
// instance and its cell are the ones found last, and only the activity and the kind are tested
// again; a loop reading obj.variable on every pass then takes no walk to the instance. A number is
// tested for first: a caller that takes the value as a number (a handle, a bound) then finds its
// own test of the kind already made.
inline const RValue* ObjectVariableCell(int32_t target, const LinkRecord& record)
{
    ObjectVariableSite& site = record.lastObjectRead;
    if (site.version != ObjectInstanceListsVersion || site.object != target) [[unlikely]]
        if (!Variable_RememberObjectSite(site, target, record.id)) return nullptr;
    if ((site.instance->flags & InstanceFlags_Inactive) != 0) return nullptr;
    if (RValueKind(site.cell) != ValueKind_Number && !IsPlainSetKind(site.cell->kind)) return nullptr;
    VariableInstanceNotFound = false;
    ArrayIndexError.set = false;
    return site.cell;
}

// GetObjectVariableAny, with an object whose active first instance heads its list read inline:
// game code reads obj.variable in its loops. The shared error state is reset as the general read
// resets it.
inline bool GetObjectVariable(int32_t target, int32_t id, int32_t arrayIndex, RValue* result)
{
    CInstance* instance = FirstListedWhenActive(target);
    if (instance == nullptr) return GetObjectVariableAny(target, id, arrayIndex, result);
    VariableInstanceNotFound = false;
    ArrayIndexError.set = false;
    if (Variable_ReadBySlot(instance, id, arrayIndex, result, false, false)) [[likely]]
        return true;
    Variable_ReportFailedRead(target, id, arrayIndex);
    return false;
}
