// The builtin variables (x, room_speed, argument0, ...): a fixed table of at most 500 named
// getter and setter pairs, registered once at start-up, and the map from their names to their
// ids. An entry's index is its id. Instance builtins come first: ids below the instance boundary
// read and write the instance passed as self, the rest are global. Invariant: entries at or
// above count are zero, and every name in the map is the name of a live entry. Main thread only.
#pragma once

#include "core/arrays/array_value.h"
#include "core/collections/robin_hood_map.h"
#include "core/objects/kw_object_base.h"
#include "core/values/value.h"
#include "core/values/value_copy.h"

#include <cstdint>
#include <cstring>

class CInstance;
class KWObjectBase;

using BuiltinVarGetter = bool (*)(CInstance* self, int32_t arrayIndex, RValue* result);
using BuiltinVarSetter = bool (*)(CInstance* self, int32_t arrayIndex, RValue* value);
// What a setter does with a number once it has narrowed it to a float; `self` is an instance.
// Answers true, as the setter does.
using BuiltinFloatSetter = bool (*)(KWObjectBase* self, float value);

constexpr int32_t BuiltinVariableLimit = 500;

struct BuiltinVariableEntry {
    char* name;
    BuiltinVarGetter getter;
    BuiltinVarSetter setter;
    bool settable;
    uint32_t floatField;  // 0, or where in an instance lies the float the getter answers unchanged
    BuiltinFloatSetter floatSetter;  // null, or the setter's work on a number narrowed to a float
};

struct BuiltinVariableTable {
    BuiltinVariableEntry entries[BuiltinVariableLimit];
    int32_t count;
    int32_t instanceBoundary;
    StrHashMap<int32_t> names;  // keys are the entries' own names
};

extern BuiltinVariableTable BuiltinVariables;

// A registration past the 500th is dropped after a message. A name already registered gets a new
// id; the map answers the newer one and the older entry keeps its name.
void Variable_RegisterBuiltin(const char* name, BuiltinVarGetter getter, BuiltinVarSetter setter);

// Lets reads of an instance builtin whose getter answers, unchanged, the float at this byte offset
// from the start of the instance (where its object base starts too) skip the getter: game code
// reads its instances' positions and speeds on every pass. Offset 0 (never a float's) turns it off.
void Variable_SetBuiltinFloatField(int32_t id, uint32_t offset);

// Lets writes of a number to a settable instance builtin, whose setter ignores the array index and
// does no more than narrow a number to a float and hand it to `setter`, call `setter` straight away:
// game code moves its instances on every pass. Null turns it off.
void Variable_SetBuiltinFloatSetter(int32_t id, BuiltinFloatSetter setter);

// Closes the instance group: ids registered so far are instance builtins.
void Variable_MarkInstanceBoundary();

inline bool Variable_IsInstanceBuiltin(int32_t id)
{
    return static_cast<uint32_t>(id) < static_cast<uint32_t>(BuiltinVariables.instanceBoundary);
}

// Whether `id` names an instance builtin that `object` answers through its getter and setter.
inline bool Variable_IsInstanceBuiltinOf(const KWObjectBase* object, int32_t id)
{
    return Variable_IsInstanceBuiltin(id) && object->objectKind == ObjectKind_Instance;
}

int32_t Variable_FindBuiltin(const char* name);

// "<unknown built-in variable>" for an id outside 0..count-1.
const char* Variable_BuiltinName(int32_t id);

// Marks out unset, then answers the getter of a registered id; any other id gives false. The kind
// of self is not checked.
bool Variable_GetBuiltinDirect(CInstance* self, int32_t id, int32_t arrayIndex, RValue* out);

// Reads any variable of one object: an instance builtin of an instance through its getter, else
// the member of that id on the object or, when it has none, on the first object of its prototype
// chain that has it. With byReference the result refers to the element, and a member found nowhere
// is made an empty array on the object itself; forWrite then also grows the array to the index.
// False, with out unset, for a member found nowhere without byReference.
bool Variable_ReadBySlotAny(KWObjectBase* object, int32_t id, int32_t arrayIndex, RValue* out, bool byReference,
                            bool forWrite);

// Writes any variable of one object: an instance builtin of an instance through its setter (an
// unsettable one is reported and answers false), else the member of that id, written through an
// accessor the immediate prototype holds for it.
bool Variable_WriteBySlotAny(KWObjectBase* object, int32_t id, int32_t arrayIndex, RValue* value);

// The float an instance builtin of an instance answers, read in place; false when its getter must.
// `id` is an instance builtin's.
inline bool Variable_ReadBuiltinFloat(const KWObjectBase* object, int32_t id, RValue* out)
{
    const uint32_t offset = BuiltinVariables.entries[id].floatField;
    if (offset == 0 || object->objectKind != ObjectKind_Instance) return false;
    float number;
    std::memcpy(&number, reinterpret_cast<const char*>(object) + offset, sizeof number);
    out->real = number;
    out->flags = 0;
    out->kind = ValueKind_Number;
    return true;
}

// Variable_ReadBySlotAny, with an instance builtin kept in a float, and a set instance variable
// that holds no reference, read inline: game code reads its instances' variables on every pass. A
// variable slot's id is never a builtin's, so one comparison with the instance boundary sends each
// id its way, and an object with variable slots has no slot array, so the slot is the member
// itself. The general path works on a copy of `out` (so that a caller's local value may stay in
// registers), written back on every exit: `out`, like `value` below, is never the variable's own
// cell.
inline bool Variable_ReadBySlot(KWObjectBase* object, int32_t id, int32_t arrayIndex, RValue* out, bool byReference,
                                bool forWrite)
{
    if (Variable_IsInstanceBuiltin(id)) {
        if (arrayIndex == ArrayIndex_None && !IsReferenceKind(out->kind) && Variable_ReadBuiltinFloat(object, id, out))
            return true;
    } else if (const RValue* cell = object->VariableSlot(id);
               cell != nullptr && arrayIndex == ArrayIndex_None && IsPlainSetKind(cell->kind) &&
               !IsReferenceKind(out->kind)) [[likely]] {
        RValueCopyPlainWords(out, cell);
        return true;
    }
    // Word by word: the caller has mostly just written out field by field, and one wide load of
    // those stores waits until they reach the cache. Its flags are left: every path replaces or
    // unsets the whole value, and an unset local's flags were never written.
    RValue held{.i64 = out->i64, .flags = 0, .kind = out->kind};
    const RValueWriteBack back{out, &held};
    return Variable_ReadBySlotAny(object, id, arrayIndex, &held, byReference, forWrite);
}

// Writes an instance builtin of an instance (an object of kind instance) through its setter; an
// unsettable one is reported and answers false. The value comes in registers, so that a caller's
// value need not leave them; setters only read the value they are given.
bool Variable_WriteInstanceBuiltin(KWObjectBase* instance, int32_t id, int32_t arrayIndex, RValue value);

// Set only while a rollback session exists (the shell's rollback hands it down): true when the
// write must not happen, after its report. Null costs every write one test.
using VariableWriteGuard = bool (*)(KWObjectBase* object, int32_t id);
extern VariableWriteGuard Variable_WriteGuard;

// Variable_WriteBySlotAny, with a value holding no reference written inline over a set instance
// variable that holds none, and an instance builtin handed straight to its setter, or a number to its
// float setter: game code moves its instances on every pass. Always inlined: left to its own
// judgement, the compiler stops inlining it once the guard's call is in it, and a write through
// `with` over a thousand instances then takes a third more instructions.
[[gnu::always_inline]] inline bool Variable_WriteBySlot(KWObjectBase* object, int32_t id, int32_t arrayIndex, RValue* value)
{
    if (Variable_WriteGuard != nullptr && Variable_WriteGuard(object, id)) [[unlikely]]
        return true;
    RValue* cell = object->VariableSlot(id);
    if (cell != nullptr && arrayIndex == ArrayIndex_None && !IsReferenceKind(value->kind) &&
        IsPlainSetKind(cell->kind)) [[likely]] {
        RValueCopyPlainWords(cell, value);
        return true;
    }
    if (cell == nullptr && Variable_IsInstanceBuiltinOf(object, id)) {
        const BuiltinFloatSetter setter = BuiltinVariables.entries[id].floatSetter;
        if (setter != nullptr && RValueKind(value) == ValueKind_Number)
            return setter(object, static_cast<float>(value->real));
        return Variable_WriteInstanceBuiltin(object, id, arrayIndex, *value);
    }
    RValue held;
    RValueCopyWords(&held, value);
    const RValueWriteBack back{value, &held};
    return Variable_WriteBySlotAny(object, id, arrayIndex, &held);
}

// The groups' registrations belong to the layers that hold the variables' values; start-up hands
// them in. Null registers nothing.
using BuiltinVariableGroup = void (*)();

// The start-up registration: a fresh table and name map, then the instance group, the instance
// boundary and the global group.
void Variable_InitBuiltins(BuiltinVariableGroup instanceGroup = nullptr, BuiltinVariableGroup globalGroup = nullptr);

void Variable_FreeBuiltins();
