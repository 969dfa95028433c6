/*
 * Resolves a target number, which is a special constant, an object index or an instance id, and
 * reads or writes a variable there. Reads use the first active match, while writes to an object
 * index or to Target_All visit each active match in the room. Variable_SetOnTarget goes through
 * Variable_WriteBySlot and reports a target without matches; Variable_WriteOnTarget writes members
 * directly and stays silent. Failed reads leave their cause in VariableInstanceNotFound and
 * ArrayIndexError, from which ReportFailedRead picks its message.
 */
#include "core/variable_targets.h"

#include "core/array_value.h"
#include "core/builtin_variable_table.h"
#include "core/garbage_collector.h"
#include "core/global_object.h"
#include "core/instance.h"
#include "core/script_error.h"
#include "core/value_copy.h"
#include "rooms/room.h"
#include "shell/instance_table.h"
#include "shell/object_table.h"

#include <cstring>

// Cleared at the start of a read here, and set when the quiet read finds no instance or when
// Variable_OwnerName finds no name.
bool VariableInstanceNotFound;

namespace {

// Negative targets are special constants; from Target_FirstInstanceId on they are instance ids.
bool IsObjectIndex(int32_t target) { return target >= 0 && target < Target_FirstInstanceId; }

bool IsActive(const CInstance* instance) { return (instance->flags & InstanceFlags_Inactive) == 0; }

// Instances looked up by id are tested against a different flag mask from those found by walking
// the room.
bool IsActiveById(const CInstance* instance) { return (instance->flags & InstanceFlags_GoneById) == 0; }

// An instance of a derived object counts as one of its ancestor, so a target naming the ancestor
// reaches it too.
bool IsOfObject(const CInstance* instance, int32_t index)
{
    return Object_IsOrDerivesFrom(instance->objectIndex, index);
}

// Never null, because the result is passed to a %s format.
const char* ObjectName(int32_t index)
{
    const char* name = Object_GetName(index);
    return name ? name : "(null)";
}

CInstance* FirstActiveOfRoom()
{
    for (CInstance* instance : Room_Instances())
        if (IsActive(instance)) return instance;
    return nullptr;
}

CInstance* FirstActiveOfObject(int32_t index)
{
    for (CInstance* instance : Room_Instances())
        if (IsOfObject(instance, index) && IsActive(instance)) return instance;
    return nullptr;
}

CInstance* ActiveById(int32_t id)
{
    CInstance* instance = Instance_FindById(id);
    return instance && IsActiveById(instance) ? instance : nullptr;
}

// An array index error takes precedence over a missing instance, and the general message is left
// for other failures.
void ReportFailedRead(int32_t target, int32_t id, int32_t arrayIndex)
{
    if (ArrayIndexError.set) {
        // Cleared before ScriptError, which may unwind past this function, so that the same error
        // is not reported again later.
        ArrayIndexError.set = false;
        ScriptError("Variable Index [%d] out of range [%d] - %d.%d(%d,%d)", ArrayIndexError.index,
                    ArrayIndexError.length, target, id, id, arrayIndex);
    } else if (VariableInstanceNotFound) {
        ScriptError("Unable to find any instance for object index '%d' name '%s'", target, ObjectName(target));
    } else {
        ScriptError("Variable Get %d (%d, %d)", target, id, arrayIndex);
    }
}

bool WriteMember(CInstance* instance, int32_t id, int32_t arrayIndex, const RValue* value)
{
    GcOwnerScope owner(instance);
    Array_SetValue(instance->GetOrAddMember(id), value, instance, arrayIndex);
    return true;
}


// The script prefix is removed before the struct test, so both "___struct___5" and
// "vsl_Script____struct___5" give "struct", and "vsl_Script_Vector" gives "Vector".
const char* ClassOwnerName(const char* className)
{
    if (className == nullptr) return nullptr;
    constexpr const char kScriptPrefix[] = "vsl_Script_";
    if (std::strncmp(className, kScriptPrefix, sizeof kScriptPrefix - 1) == 0) className += sizeof kScriptPrefix - 1;
    return std::strncmp(className, "___struct___", 12) == 0 ? "struct" : className;
}

// Serves only to name an owner, so unlike the read and write paths it does not skip inactive
// instances. A null result means the target has no object.
KWObjectBase* FirstOfTarget(KWObjectBase* self, KWObjectBase* other, int32_t target)
{
    switch (target) {
    case Target_Self: return self;
    case Target_Other: return other;
    case Target_Global: return GlobalObject;
    case Target_All: return CurrentRoom && !Room_Instances().empty() ? Room_Instances().front() : nullptr;
    default: break;
    }
    if (target >= Target_FirstInstanceId) return Instance_FindById(target);
    if (target < 0) return nullptr;
    for (CInstance* instance : Room_Instances())
        if (IsOfObject(instance, target)) return instance;
    return nullptr;
}

const char* OwnerNameOf(const KWObjectBase* object)
{
    if (object == nullptr) return nullptr;
    // The kind is tested before the cast, as only an instance has an objectIndex to look up.
    switch (object->objectKind) {
    case ObjectKind_Instance: return Object_GetName(static_cast<const CInstance*>(object)->objectIndex);
    case ObjectKind_ScriptProperty: return "accessor";
    case ObjectKind_Method: return "function";
    default: return ClassOwnerName(object->className);
    }
}

}  // namespace

bool Variable_ReadOnTarget(int32_t target, int32_t id, int32_t arrayIndex, RValue* out, bool byReference,
                           bool forWrite)
{
    // Both are cleared so that a failure reported below belongs to this read and not to an earlier
    // one.
    VariableInstanceNotFound = false;
    ArrayIndexError.set = false;
    bool read = false;
    if (target == Target_All) {
        if (!CurrentRoom) return false;
        CInstance* instance = FirstActiveOfRoom();
        read = instance && Variable_ReadBySlot(instance, id, arrayIndex, out, byReference, forWrite);
    } else if (target == Target_Global) {
        read = GlobalObject && Variable_ReadBySlot(GlobalObject, id, arrayIndex, out, byReference, forWrite);
    } else if (target == Target_Noone) {
        // Target_Noone reads successfully as undefined; the old content of out is released before
        // it is overwritten.
        RValueRelease(out);
        *out = RValue{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined};
        return true;
    } else if (target >= 0) {
        CInstance* instance = IsObjectIndex(target) ? FirstActiveOfObject(target) : ActiveById(target);
        if (instance == nullptr) return true;
        read = Variable_ReadBySlot(instance, id, arrayIndex, out, byReference, forWrite);
    }
    if (!read) ReportFailedRead(target, id, arrayIndex);
    return read;
}

// Finds an instance and reads it without raising an error itself. Only Target_All, object indices
// and instance ids are resolved; other targets count as not found. VariableInstanceNotFound
// separates a missing instance from a variable that could not be read, so GetObjectVariable can
// report the right one.
bool Variable_ReadOnTargetQuiet(int32_t target, int32_t id, int32_t arrayIndex, RValue* out, bool byReference,
                                bool forWrite)
{
    VariableInstanceNotFound = false;
    ArrayIndexError.set = false;
    CInstance* instance = nullptr;
    if (target == Target_All) {
        instance = CurrentRoom ? FirstActiveOfRoom() : nullptr;
    } else if (IsObjectIndex(target)) {
        instance = FirstActiveOfObject(target);
    } else if (target >= Target_FirstInstanceId) {
        instance = ActiveById(target);
    }
    if (instance == nullptr) {
        VariableInstanceNotFound = true;
        return false;
    }
    return Variable_ReadBySlot(instance, id, arrayIndex, out, byReference, forWrite);
}

// With several matches, the result is that of the last instance written. A match counts as found
// even if its write fails, so the missing-instance error means that no active instance matched.
bool Variable_SetOnTarget(int32_t target, int32_t id, int32_t arrayIndex, RValue* value)
{
    bool result = false;
    if (target == Target_All) {
        if (!CurrentRoom) return false;
        bool written = false;
        for (CInstance* instance : Room_Instances()) {
            if (!IsActive(instance)) continue;
            written = true;
            result = Variable_WriteBySlot(instance, id, arrayIndex, value);
        }
        if (!written) ScriptError("Unable to find any instance for object index '%d'", target);
        return result;
    }
    if (target >= Target_FirstInstanceId) {
        // Uses the plain lookup rather than ActiveById, so that an unknown id raises an error
        // while an instance that is gone by id just returns false.
        CInstance* instance = Instance_FindById(target);
        if (instance == nullptr) {
            ScriptError("Unable to find any instance for object index '%d'", target);
            return false;
        }
        return IsActiveById(instance) && Variable_WriteBySlot(instance, id, arrayIndex, value);
    }
    if (!IsObjectIndex(target)) return false;
    bool found = false;
    for (CInstance* instance : Room_Instances()) {
        if (!IsOfObject(instance, target) || !IsActive(instance)) continue;
        found = true;
        result = Variable_WriteBySlot(instance, id, arrayIndex, value);
    }
    if (!found)
        ScriptError("Unable to find any instance for object index '%d' name '%s'", target, ObjectName(target));
    return result;
}

// Returns true even when no instance matched or no room is current; false means a negative target
// other than Target_All.
bool Variable_WriteOnTarget(int32_t target, int32_t id, int32_t arrayIndex, RValue* value)
{
    if (target == Target_All) {
        if (CurrentRoom)
            for (CInstance* instance : Room_Instances())
                if (IsActive(instance)) WriteMember(instance, id, arrayIndex, value);
        return true;
    }
    if (target >= Target_FirstInstanceId) {
        if (CInstance* instance = ActiveById(target)) WriteMember(instance, id, arrayIndex, value);
        return true;
    }
    if (!IsObjectIndex(target)) return false;
    for (CInstance* instance : Room_Instances())
        if (IsOfObject(instance, target) && IsActive(instance)) WriteMember(instance, id, arrayIndex, value);
    return true;
}

// Tries the number as an object index first and then as an instance id. The second lookup also
// runs for an existing object without active instances, and it does not test the instance's flags.
CInstance* Instance_FindFirstOfObject(int32_t index)
{
    if (IsObjectIndex(index) && Object_Exists(index))
        if (CInstance* instance = FirstActiveOfObject(index)) return instance;
    if (index >= 0)
        if (CInstance* instance = Instance_FindById(index)) return instance;
    ScriptError("Unable to find any instance for object index '%d' name '%s'", index, ObjectName(index));
    return nullptr;
}

const char* Variable_OwnerName(KWObjectBase* self, KWObjectBase* other, int32_t target, int32_t)
{
    // A null object and an object without a name both end in the placeholder below.
    if (const char* name = OwnerNameOf(FirstOfTarget(self, other, target))) return name;
    VariableInstanceNotFound = true;
    return "<unknown_object>";
}

// The reporting form of the quiet read: it relies on the flags that call has just left, so nothing
// may read another variable between the two.
bool GetObjectVariable(int32_t target, int32_t id, int32_t arrayIndex, RValue* result)
{
    if (Variable_ReadOnTargetQuiet(target, id, arrayIndex, result, false, false)) return true;
    ReportFailedRead(target, id, arrayIndex);
    return false;
}
