/*
 * Turns names and targets given by a script at run time into variable ids and objects, then reads,
 * writes, tests, lists or removes the member. For a read or write by target, TargetOf finds the
 * object, IndexOfName the id, and NamesMapMember helps to decide between the member map and the
 * by-slot access. Inside, a missing member is an unset value; SetResult turns that into undefined
 * as it hands the value to the script. Values returned by ReadVariable and ReadGlobal belong to
 * the caller, which passes them on or frees them.
 */
#include "script/variables/variable_reflection.h"

#include "core/arrays/array_value.h"
#include "core/builtins/builtin_arguments.h"
#include "core/builtins/builtin_variable_table.h"
#include "core/errors/script_error.h"
#include "core/gc/garbage_collector.h"
#include "core/methods/property_model.h"
#include "core/objects/global_object.h"
#include "core/objects/variable_names.h"
#include "core/text/shared_text.h"
#include "core/values/rvalue_cell_pool.h"
#include "core/values/value_copy.h"
#include "script/code/compiled_values.h"
#include "script/instances/instance.h"
#include "script/instances/instance_table.h"
#include "script/variables/global_variables.h"

#include <cstring>

namespace {

constexpr RValue Undefined{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined};

RValue Bool(bool truth) { return RValue{.real = truth ? 1.0 : 0.0, .flags = 0, .kind = ValueKind_Bool}; }

bool IsObject(const RValue& value) { return RValueKind(&value) == ValueKind_Object && value.object != nullptr; }

// An object value is its own target; anything else is an id whose first instance is the target.
KWObjectBase* TargetOf(const RValue* args, KWObjectBase* self, KWObjectBase* other)
{
    if (IsObject(args[0])) return args[0].object;
    return FirstInstanceOf(self, other, ArgInt32(args, 0));
}

// A builtin variable's index, else the name's variable id; -1 for a name never used, unless
// `add` gives it an id.
int32_t IndexOfName(const char* name, bool add)
{
    // Builtins are tried first, so the name of a builtin variable yields its index here even when
    // a variable id exists for it too. F_VariableStructRemove looks up that second key itself.
    const int32_t builtin = Variable_FindBuiltin(name);
    if (builtin >= 0) return builtin;
    return add ? VarName_FindOrAdd(name) : VarName_Find(name);
}

bool IsInternalName(const char* name) { return std::strncmp(name, "@@", 2) == 0; }

void ReportInternalName(const char* name)
{
    if (IsInternalName(name)) ScriptError("illegal to use internal names (names that start with @@)");
}

// The test has no lower bound, so the -1 of an unknown name must be ruled out beforehand, as the
// callers of ReadGlobal do.
bool IsGlobalBuiltin(int32_t id) { return id < VariableId_InstanceBase && !Variable_IsInstanceBuiltin(id); }

// On an object that is not an instance a builtin variable's index is a plain member key; the same
// number as a position of the object's slot array names another variable (the global object's
// slots are the global variables), so by name such a member lives in the member map alone.
bool NamesMapMember(const KWObjectBase* object, int32_t id)
{
    return object->objectKind != ObjectKind_Instance && object->HasSlot(id);
}

// A found member with the object whose map holds it, which may be a prototype of the one asked;
// both are null when nothing was found.
struct NamedMember {
    KWObjectBase* holder;
    RValue* cell;
};

// The member map cell of the id on the object, else on the first of its prototypes that has one.
NamedMember FindNamedMember(KWObjectBase* object, int32_t id)
{
    int32_t links = 0;
    for (KWObjectBase* link = object; link != nullptr && links < PrototypeWalkLimit; link = link->prototype, ++links)
        if (RValue* cell = link->FindMapMember(id)) return {link, cell};
    return {nullptr, nullptr};
}

bool ReadNamedMember(KWObjectBase* object, int32_t id, RValue* out)
{
    const NamedMember found = FindNamedMember(object, id);
    if (found.cell == nullptr) return false;
    ArrayOwnerScope owner(found.holder);
    return Array_GetValue(out, found.cell, object, ArrayIndex_None, false, false);
}

// Reads by slot into a fresh value that the caller owns; unset when the read found nothing.
RValue ReadVariable(KWObjectBase* object, int32_t id)
{
    RValue value{.i64 = 0, .flags = 0, .kind = ValueKind_Unset};
    const bool read = NamesMapMember(object, id) ? ReadNamedMember(object, id, &value)
                                                 : Variable_ReadBySlot(object, id, ArrayIndex_None, &value, false, false);
    if (!read) {
        RValueFree(&value);
        value.kind = ValueKind_Unset;
    }
    return value;
}

// An instance is tested by reading, since its slots exist even when unset and builtins such as x
// come from getters. Any other object has the member as soon as a map cell exists on its prototype
// chain, whatever the cell holds.
bool HasVariable(KWObjectBase* object, int32_t id)
{
    if (object->objectKind == ObjectKind_Instance) {
        RValue value = ReadVariable(object, id);
        const bool set = RValueKind(&value) != ValueKind_Unset;
        RValueFree(&value);
        return set;
    }
    return FindNamedMember(object, id).cell != nullptr;
}

bool AnyInstanceHas(int32_t target, KWObjectBase* self, KWObjectBase* other, int32_t id)
{
    InstanceIterator it;
    InstanceIterator::Init(it, target, self, other, false);
    for (KWObjectBase* object; (object = InstanceIterator::Next(it)) != nullptr; InstanceIterator::Advance(it)) {
        // Inactive instances are passed over here, but not when a script hands over the instance
        // itself, as F_VariableExists then calls HasVariable directly.
        if (object->objectKind == ObjectKind_Instance &&
            (static_cast<CInstance*>(object)->flags & InstanceFlags_Inactive) != 0)
            continue;
        if (HasVariable(object, id)) return true;
    }
    return false;
}

// Takes over ownership of `value`, so the caller must not free it afterwards.
void SetResult(RValue& result, RValue value)
{
    RValueFree(&result);
    if (RValueKind(&value) == ValueKind_Unset) value = Undefined;
    result = value;
}

void StoreInMember(KWObjectBase* target, int32_t id, const RValue* value, RValue* before)
{
    GcOwnerScope owner(target);
    RValue* cell = target->GetOrAddMapMember(id);
    // Copied before the write below replaces it, as the cell still owns its value at this point.
    if (before != nullptr) RValueSet(before, cell);
    Array_SetValue(cell, value, target, ArrayIndex_None);
}

// The shared work of set_pre and set_post: the old value goes to `before` when it is not null.
void SetKeepingOld(RValue* args, KWObjectBase* self, KWObjectBase* other, RValue* before)
{
    const char* name = ArgString(args, 1);
    ReportInternalName(name);
    KWObjectBase* target = TargetOf(args, self, other);
    if (target == nullptr) return;
    const int32_t id = IndexOfName(name, true);
    // Only the global object and instance builtins go on to the by-slot write. Every other name is
    // stored in the member map, and so is a builtin's index that is also a slot position of a
    // target that is no instance.
    if ((target != GlobalObject && !Variable_IsInstanceBuiltin(id)) || NamesMapMember(target, id))
        return StoreInMember(target, id, &args[2], before);
    // The caller passes `before` unset, so there is nothing to free when it is overwritten. The
    // read has to come ahead of the write.
    if (before != nullptr) *before = ReadVariable(target, id);
    Variable_WriteBySlot(target, id, ArrayIndex_None, &args[2]);
}

int32_t OwnMemberCount(const KWObjectBase* object)
{
    int32_t count = 0;
    object->ForEachOwnMember([&](int32_t, const RValue*) { ++count; });
    return count;
}

// Needs a member map on the object, which the caller checks. What the value holds is released
// first, then the cell goes back to the pool, and last the map entry that pointed to it is
// removed.
void RemoveMapMember(KWObjectBase* object, int32_t id)
{
    MemberMap::Entry* entry = object->memberMap->Find(id);
    if (entry == nullptr) return;
    object->NoteShapeChange();
    RValue* cell = entry->value;
    RValueFree(cell);
    RValueCellPool_Free(cell, nullptr);
    object->memberMap->Remove(id);
}

// Gives an unset value for instance builtins, as there is no instance to ask. Global builtins run
// their getter with a null instance, and other ids are read as globals.
RValue ReadGlobal(int32_t id)
{
    RValue value{.i64 = 0, .flags = 0, .kind = ValueKind_Unset};
    if (Variable_IsInstanceBuiltin(id)) return value;
    if (IsGlobalBuiltin(id)) {
        if (!Variable_GetBuiltinDirect(nullptr, id, ArrayIndex_None, &value)) value.kind = ValueKind_Unset;
        return value;
    }
    if (!Variable_GlobalRead(id, ArrayIndex_None, &value, false, false)) value.kind = ValueKind_Unset;
    return value;
}

// True when `start`'s prototype chain (itself included) reaches `object`.
bool ChainReaches(KWObjectBase* start, const KWObjectBase* object)
{
    int32_t links = 0;
    for (KWObjectBase* link = start; link != nullptr && links < PrototypeWalkLimit; link = link->prototype, ++links)
        if (link == object) return true;
    return false;
}

}  // namespace

void F_VariableExists(RValue& result, KWObjectBase* self, KWObjectBase* other, int, RValue* args)
{
    const int32_t id = IndexOfName(ArgString(args, 1), false);
    bool exists = false;
    if (id >= 0) exists = IsObject(args[0]) ? HasVariable(args[0].object, id) : AnyInstanceHas(ArgInt32(args, 0), self, other, id);
    SetResult(result, Bool(exists));
}

void F_VariableGet(RValue& result, KWObjectBase* self, KWObjectBase* other, int, RValue* args)
{
    KWObjectBase* target = TargetOf(args, self, other);
    const int32_t id = IndexOfName(ArgString(args, 1), false);
    SetResult(result, target != nullptr && id >= 0 ? ReadVariable(target, id) : Undefined);
}

void F_VariableSet(RValue&, KWObjectBase* self, KWObjectBase* other, int, RValue* args)
{
    const char* name = ArgString(args, 1);
    ReportInternalName(name);
    KWObjectBase* target = TargetOf(args, self, other);
    // Left before IndexOfName, so a write without a target registers no new name.
    if (target == nullptr) return;
    const int32_t id = IndexOfName(name, true);
    if (NamesMapMember(target, id)) return StoreInMember(target, id, &args[2], nullptr);
    Variable_WriteBySlot(target, id, ArrayIndex_None, &args[2]);
}

void F_VariableStructSetPre(RValue& result, KWObjectBase* self, KWObjectBase* other, int, RValue* args)
{
    SetKeepingOld(args, self, other, nullptr);
    // The argument still belongs to the caller, so the result gets a copy through RValueSet and
    // not the value itself.
    RValueSet(&result, &args[2]);
}

void F_VariableStructSetPost(RValue& result, KWObjectBase* self, KWObjectBase* other, int, RValue* args)
{
    // Stays unset when there is no target, which SetResult answers as undefined.
    RValue before{.i64 = 0, .flags = 0, .kind = ValueKind_Unset};
    SetKeepingOld(args, self, other, &before);
    SetResult(result, before);
}

void F_VariableGetNames(RValue& result, KWObjectBase* self, KWObjectBase* other, int, RValue* args)
{
    KWObjectBase* target = TargetOf(args, self, other);
    RValueFree(&result);
    result = RValue{.array = Array_Create(), .flags = 0, .kind = ValueKind_Array};
    GcWriteBarrier(GcOwnerTop(), result.array);
    // The array is made before this test, so a script gets an empty list and not undefined when
    // there is no target.
    if (target == nullptr) return;
    int32_t index = 0;
    target->ForEachOwnMember([&](int32_t id, const RValue*) {
        RValue name;
        RValueInitString(&name, VarName_GetName(id));
        Array_SetValueDirect(result.array, &name, nullptr, index++);
        RValueFree(&name);
    });
}

void F_VariableNamesCount(RValue& result, KWObjectBase* self, KWObjectBase* other, int, RValue* args)
{
    KWObjectBase* target = TargetOf(args, self, other);
    SetResult(result, RValue_Real(target == nullptr ? -1 : OwnMemberCount(target)));
}

void F_VariableStructRemove(RValue&, KWObjectBase* self, KWObjectBase* other, int, RValue* args)
{
    const char* name = ArgString(args, 1);
    KWObjectBase* target = TargetOf(args, self, other);
    const int32_t index = IndexOfName(name, false);
    if (target == nullptr || index < 0) return;
    // An instance's declared variable lives in a slot, where unset means absent.
    if (RValue* slot = target->VariableSlot(index)) {
        RValueFree(slot);
        slot->kind = ValueKind_Unset;
        return;
    }
    if (target->memberMap == nullptr) return;
    // A member may be keyed by a builtin's index or by the variable id of the same name. For "x"
    // the builtin's index is tried first, then the id from VarName_Find; for a name that is no
    // builtin the two are the same key.
    const int32_t key = target->memberMap->Find(index) != nullptr ? index : VarName_Find(name);
    if (key >= 0) RemoveMapMember(target, key);
}

void F_VariableGlobalExists(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    const int32_t id = IndexOfName(ArgString(args, 0), false);
    bool exists = false;
    if (id >= 0) {
        RValue value = ReadGlobal(id);
        exists = RValueKind(&value) != ValueKind_Unset;
        RValueFree(&value);
    }
    SetResult(result, Bool(exists));
}

void F_VariableGlobalGet(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    const int32_t id = IndexOfName(ArgString(args, 0), false);
    SetResult(result, id >= 0 ? ReadGlobal(id) : Undefined);
}

void F_VariableGlobalSet(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    const int32_t id = IndexOfName(ArgString(args, 0), true);
    // This test must come first: IsGlobalBuiltin is false for an instance builtin, which would
    // otherwise be written as a global under its own index.
    if (Variable_IsInstanceBuiltin(id)) return;
    if (!IsGlobalBuiltin(id)) return Variable_GlobalWrite(id, ArrayIndex_None, &args[1]);
    const BuiltinVariableEntry& entry = BuiltinVariables.entries[id];
    if (!entry.settable) return ScriptError("unable to set built in variable %s\n", entry.name);
    RValue value = args[1];
    entry.setter(nullptr, ArrayIndex_None, &value);
}

void F_StaticGet(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    KWObjectBase* statics = nullptr;
    if (IsObject(args[0]) && args[0].object->objectKind != ObjectKind_Instance)
        statics = args[0].object->prototype;
    else
        statics = Script_GetStatics(ArgInt32(args, 0));
    RValueFree(&result);
    result = statics != nullptr ? RValue{.object = statics, .flags = 0, .kind = ValueKind_Object} : Undefined;
}

void F_StaticSet(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    KWObjectBase* object = ArgStruct(args, 0);
    KWObjectBase* statics = ArgStruct(args, 1);
    if (object == nullptr) return;
    // Tested before linking. If the second's prototype is the first, the walk from the second
    // reaches the first after one link and the call is refused, as it is when both are the same
    // struct. A null second passes and leaves the first without a prototype.
    if (ChainReaches(statics, object)) return ScriptError("static_set :: prototype chain would loop");
    object->SetPrototype(statics);
    if (statics != nullptr) GcWriteBarrier(object, statics);
}
