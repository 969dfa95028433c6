// The builtin variables (x, room_speed, argument0, ...): a fixed table of at most 500 named
// getter and setter pairs, registered once at start-up, and the map from their names to their
// ids. An entry's index is its id. Instance builtins come first: ids below the instance boundary
// read and write the instance passed as self, the rest are global. Invariant: entries at or
// above count are zero, and every name in the map is the name of a live entry. Main thread only.
#pragma once

#include "core/robin_hood_map.h"
#include "core/value.h"

#include <cstdint>

class CInstance;

using BuiltinVarGetter = bool (*)(CInstance* self, int32_t arrayIndex, RValue* result);
using BuiltinVarSetter = bool (*)(CInstance* self, int32_t arrayIndex, RValue* value);

constexpr int32_t BuiltinVariableLimit = 500;

struct BuiltinVariableEntry {
    char* name;
    BuiltinVarGetter getter;
    BuiltinVarSetter setter;
    bool settable;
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

// Closes the instance group: ids registered so far are instance builtins.
void Variable_MarkInstanceBoundary();

inline bool Variable_IsInstanceBuiltin(int32_t id)
{
    return static_cast<uint32_t>(id) < static_cast<uint32_t>(BuiltinVariables.instanceBoundary);
}

int32_t Variable_FindBuiltin(const char* name);

// "<unknown built-in variable>" for an id outside 0..count-1.
const char* Variable_BuiltinName(int32_t id);

// Marks out unset, then answers the getter of a registered id; any other id gives false. The kind
// of self is not checked.
bool Variable_GetBuiltinDirect(CInstance* self, int32_t id, int32_t arrayIndex, RValue* out);

void Variable_FreeBuiltins();
