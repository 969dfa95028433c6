/*
 * Reads and writes script variables on whatever a number stands for: a negative special target, an
 * object index below InstanceIdBase, or an instance id from there up. Reads and writes sort the
 * number into one of these and find active instances by walking a list or looking up the id. Reads
 * use the first active instance, while writes go on through the walk. Failures travel through the
 * shared ArrayIndexError state: a read clears it first, and Variable_ReportFailedRead later turns
 * what it holds into a script error.
 */
#include "script/variables/variable_targets.h"

#include "core/arrays/array_value.h"
#include "core/builtins/builtin_variable_table.h"
#include "core/errors/script_error.h"
#include "core/gc/garbage_collector.h"
#include "core/objects/global_object.h"
#include "core/values/value_copy.h"
#include "script/instances/instance.h"
#include "script/instances/instance_table.h"
#include "script/instances/object_definition.h"
#include "script/instances/object_table.h"
#include "script/instances/room_instance_lists.h"

#include <cstring>

namespace {

using enum InstanceIterator::Stage;

// Object indices and instance ids share one number line that splits at InstanceIdBase; negative
// numbers are neither.
bool IsObjectIndex(int32_t target) { return target >= 0 && target < InstanceIdBase; }

// Lookups by id test their own flag mask, whereas the list walks ask Instance_IsActive, so the two
// tests must not be swapped without checking both sets of callers.
bool IsActiveById(const CInstance* instance) { return (instance->flags & InstanceFlags_GoneById) == 0; }

// Writes and dot accesses name a missing object "(null)"; failed reads say "<undefined>", as
// Object_GetName does.
const char* ObjectName(int32_t index) { return Object_IndexValid(index) ? Object_GetName(index) : "(null)"; }

// Walks the instances of all (the room's active list) or of an object index (its list, then the
// matching instances of the two pending arrays) with the stage each came from, until `visit`
// answers false.
template <typename Visit>
void ForEachOfTarget(int32_t target, Visit visit)
{
    InstanceIterator it;
    InstanceIterator::Init(it, target, nullptr, nullptr, false);
    // The stage is read after Next and before Advance, so that it belongs to the instance being
    // passed on.
    while (KWObjectBase* current = InstanceIterator::Next(it)) {
        if (!visit(static_cast<CInstance*>(current), it.stage)) return;
        InstanceIterator::Advance(it);
    }
}

// The first active instance of the object's own list, which comes before the pending arrays in the
// walk of the target; null when the list has none.
CInstance* FirstActiveListed(int32_t index)
{
    const CObjectDef* object = ObjectHash_Find(index);
    // An unknown object gives no head, and a node without a payload ends the list just as a null
    // node does.
    for (auto* node = object != nullptr ? object->allInstances.head : nullptr; node != nullptr && node->payload != nullptr;
         node = node->next)
        if (Instance_IsActive(node->payload)) return node->payload;
    return nullptr;
}

CInstance* FirstActiveOf(int32_t target)
{
    // An object's own list is tried first without the iterator. If nothing active is listed, the
    // full walk below passes over that list again and goes on to the pending arrays.
    if (IsObjectIndex(target))
        if (CInstance* listed = FirstActiveListed(target)) return listed;
    CInstance* found = nullptr;
    ForEachOfTarget(target, [&found](CInstance* instance, int32_t) {
        if (Instance_IsActive(instance)) found = instance;
        // Answers false once something is found, which ends the walk at the first active instance.
        return found == nullptr;
    });
    return found;
}

CInstance* ActiveById(int32_t id)
{
    // An unknown id and an instance whose flags mark it gone both come out as null, so callers
    // cannot tell the two apart.
    CInstance* instance = Instance_FindById(id);
    return instance && IsActiveById(instance) ? instance : nullptr;
}

// Within the object's own list the first active instance, replaced by the first active one of the
// changed-object array, and that by the first active one of the activation array.
CInstance* FirstOfObjectPreferringPending(int32_t index)
{
    // Indexed by stage. The walk is not cut short, because a later stage can outrank an earlier
    // one: with A listed, B in the changed array and C in the activation array, C is returned, and
    // without C it is B.
    CInstance* firstByStage[3] = {};
    ForEachOfTarget(index, [&firstByStage](CInstance* instance, int32_t stage) {
        if (Instance_IsActive(instance) && firstByStage[stage] == nullptr) firstByStage[stage] = instance;
        return true;
    });
    // A pending instance counts only when the object's own list has an active one too. With
    // pending ones alone the answer is null, and Instance_FindFirstOfObject falls back to an id
    // lookup.
    if (firstByStage[ObjectList] == nullptr) return nullptr;
    if (firstByStage[ActivationChanged] != nullptr) return firstByStage[ActivationChanged];
    return firstByStage[Changed] != nullptr ? firstByStage[Changed] : firstByStage[ObjectList];
}

bool WriteMember(CInstance* instance, int32_t id, int32_t arrayIndex, const RValue* value)
{
    // The scope stays open until the function returns, so it covers both the adding of a missing
    // member and the store into it.
    GcOwnerScope owner(instance);
    Array_SetValue(instance->GetOrAddMember(id), value, instance, arrayIndex);
    return true;
}

// The result points into className or to a literal, so nothing is allocated and the name lives as
// long as its source. "vsl_Script_Enemy" gives "Enemy", and "vsl_Script____struct___7" loses the
// prefix first and then gives "struct".
const char* ClassOwnerName(const char* className)
{
    if (className == nullptr) return nullptr;
    constexpr const char kScriptPrefix[] = "vsl_Script_";
    if (std::strncmp(className, kScriptPrefix, sizeof kScriptPrefix - 1) == 0) className += sizeof kScriptPrefix - 1;
    return std::strncmp(className, "___struct___", 12) == 0 ? "struct" : className;
}

// Unlike the walks above, this passes self and other to the iterator and takes the first entry
// without testing whether it is active.
KWObjectBase* FirstOfTarget(KWObjectBase* self, KWObjectBase* other, int32_t target)
{
    InstanceIterator it;
    InstanceIterator::Init(it, target, self, other, false);
    return InstanceIterator::Next(it);
}

// Null means that there is no name to give: no object, an instance with an invalid object index,
// or a class without a name. Variable_OwnerName turns null into its placeholder.
const char* OwnerNameOf(const KWObjectBase* object)
{
    if (object == nullptr) return nullptr;
    switch (object->objectKind) {
    case ObjectKind_Instance: {
        const int32_t index = static_cast<const CInstance*>(object)->objectIndex;
        return Object_IndexValid(index) ? Object_GetName(index) : nullptr;
    }
    case ObjectKind_ScriptProperty: return "accessor";
    case ObjectKind_Method: return "function";
    default: return ClassOwnerName(object->className);
    }
}

}  // namespace

bool Variable_RememberObjectSite(ObjectVariableSite& site, int32_t target, int32_t id)
{
    const CInstance* first = FirstListed(target);
    if (first == nullptr || !first->HasVariableSlot(id)) return false;
    // The list version is stored with the cell, and ObjectVariableCell compares it to notice that
    // the record is out of date. Whether the instance is active is not recorded, since the reader
    // tests that on each use.
    site = {ObjectInstanceListsVersion, target, first, first->VariableSlot(id)};
    return true;
}

void Variable_ReportFailedRead(int32_t target, int32_t id, int32_t arrayIndex)
{
    // An index error outranks a missing instance, and the plain message remains for reads where
    // neither is flagged.
    if (ArrayIndexError.set) {
        // Cleared before the report, so that a later failure does not pick up the same index error
        // again.
        ArrayIndexError.set = false;
        ScriptError("Variable Index [%d] out of range [%d] - %d.%d(%d,%d)", ArrayIndexError.index,
                    ArrayIndexError.length, target, id, id, arrayIndex);
    } else if (VariableInstanceNotFound) {
        ScriptError("Unable to find any instance for object index '%d' name '%s'", target, Object_GetName(target));
    } else {
        ScriptError("Variable Get %d (%d, %d)", target, id, arrayIndex);
    }
}

bool Variable_ReadOnTarget(int32_t target, int32_t id, int32_t arrayIndex, RValue* out, bool byReference,
                           bool forWrite)
{
    // Errors left over from an earlier read would otherwise choose the wrong message at the end.
    VariableInstanceNotFound = false;
    ArrayIndexError.set = false;
    bool read = false;
    if (target == Target_All) {
        // Without a running room the read fails silently, as this return skips the report below.
        if (!CurrentRoomInstances()) return false;
        CInstance* instance = FirstActiveOf(Target_All);
        read = instance && Variable_ReadBySlot(instance, id, arrayIndex, out, byReference, forWrite);
    } else if (target == Target_Global) {
        read = GlobalObject && Variable_ReadBySlot(GlobalObject, id, arrayIndex, out, byReference, forWrite);
    } else if (target == Target_Noone) {
        // Reading from noone succeeds with undefined. What out held is released before it is
        // overwritten.
        RValueRelease(out);
        *out = RValue{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined};
        return true;
    } else if (target >= 0) {
        CInstance* instance = IsObjectIndex(target) ? FirstActiveOf(target) : ActiveById(target);
        if (instance == nullptr) return true;
        read = Variable_ReadBySlot(instance, id, arrayIndex, out, byReference, forWrite);
    }
    // Reached with read still false by a missing global object, by all without an active instance,
    // by a negative target that has no branch above, and by a failed slot read.
    if (!read) Variable_ReportFailedRead(target, id, arrayIndex);
    return read;
}

bool Variable_ReadOnTargetQuiet(int32_t target, int32_t id, int32_t arrayIndex, RValue* out, bool byReference,
                                bool forWrite)
{
    VariableInstanceNotFound = false;
    ArrayIndexError.set = false;
    CInstance* instance = nullptr;
    if (target == Target_All) {
        instance = CurrentRoomInstances() ? FirstActiveOf(Target_All) : nullptr;
    } else if (IsObjectIndex(target)) {
        instance = FirstActiveOf(target);
    } else if (target >= InstanceIdBase) {
        instance = ActiveById(target);
    }
    // Targets without a branch above, such as negative ones other than all, end here as well and
    // count as having no instance.
    if (instance == nullptr) {
        VariableInstanceNotFound = true;
        return false;
    }
    return Variable_ReadBySlot(instance, id, arrayIndex, out, byReference, forWrite);
}

bool Variable_SetOnTarget(int32_t target, int32_t id, int32_t arrayIndex, RValue* value)
{
    bool result = false;
    if (target == Target_All) {
        if (!CurrentRoomInstances()) return false;
        bool written = false;
        ForEachOfTarget(Target_All, [&](CInstance* instance, int32_t) {
            if (!Instance_IsActive(instance)) return true;
            written = true;
            // Overwritten by each write, so the function answers for the last instance alone:
            // writes giving true, false, true make the result true. A failed write does not stop
            // the walk.
            result = Variable_WriteBySlot(instance, id, arrayIndex, value);
            return true;
        });
        if (!written) ScriptError("Unable to find any instance for object index '%d'", target);
        return result;
    }
    if (target >= InstanceIdBase) {
        CInstance* instance = Instance_FindById(target);
        if (instance == nullptr) {
            ScriptError("Unable to find any instance for object index '%d'", target);
            return false;
        }
        // An instance that is found but gone gives false without a script error; for ids, the
        // error is kept for those that are unknown.
        return IsActiveById(instance) && Variable_WriteBySlot(instance, id, arrayIndex, value);
    }
    if (!IsObjectIndex(target)) return false;
    // A matching instance of a pending array counts as found even when it is skipped as inactive.
    bool found = false;
    ForEachOfTarget(target, [&](CInstance* instance, int32_t stage) {
        if (stage != ObjectList) found = true;
        if (!Instance_IsActive(instance)) return true;
        found = true;
        result = Variable_WriteBySlot(instance, id, arrayIndex, value);
        return true;
    });
    if (!found)
        ScriptError("Unable to find any instance for object index '%d' name '%s'", target, ObjectName(target));
    return result;
}

// True says that the target is of a kind that can be written, not that anything was: an id without
// an active instance and an object without instances give true too. Negative targets other than
// all give false.
bool Variable_WriteOnTarget(int32_t target, int32_t id, int32_t arrayIndex, RValue* value)
{
    if (target >= InstanceIdBase) {
        if (CInstance* instance = ActiveById(target)) WriteMember(instance, id, arrayIndex, value);
        return true;
    }
    if (target != Target_All && !IsObjectIndex(target)) return false;
    // The activation array is left alone here.
    ForEachOfTarget(target, [&](CInstance* instance, int32_t stage) {
        // Answering false ends the whole walk and not just this entry, so nothing after the first
        // instance of the activation array is written.
        if (stage == ActivationChanged) return false;
        if (Instance_IsActive(instance)) WriteMember(instance, id, arrayIndex, value);
        return true;
    });
    return true;
}

// A negative index goes straight to the error. An object index that finds nothing is tried as an
// instance id as well, and that lookup does not test whether the instance is active.
CInstance* Instance_FindFirstOfObject(int32_t index)
{
    if (IsObjectIndex(index))
        if (CInstance* instance = FirstOfObjectPreferringPending(index)) return instance;
    if (index >= 0)
        if (CInstance* instance = Instance_FindById(index)) return instance;
    ScriptError("Unable to find any instance for object index '%d' name '%s'", index, ObjectName(index));
    return nullptr;
}

const char* Variable_OwnerName(KWObjectBase* self, KWObjectBase* other, int32_t target, int32_t)
{
    if (const char* name = OwnerNameOf(FirstOfTarget(self, other, target))) return name;
    VariableInstanceNotFound = true;
    return "<unknown_object>";
}

bool GetObjectVariableAny(int32_t target, int32_t id, int32_t arrayIndex, RValue* result)
{
    // The quiet read leaves its reason in the shared state for the report that follows, so nothing
    // that resets this state may come between them. A missing instance is an error here, whereas
    // Variable_ReadOnTarget answers true for it.
    if (Variable_ReadOnTargetQuiet(target, id, arrayIndex, result, false, false)) return true;
    Variable_ReportFailedRead(target, id, arrayIndex);
    return false;
}
