// A table of builtin variables to register in order.
#pragma once

#include "core/builtins/builtin_variable_table.h"

#include <cstddef>

struct VariableEntry {
    const char* name;
    BuiltinVarGetter getter;
    BuiltinVarSetter setter;  // null: read-only
};

template <size_t Count>
void RegisterVariables(const VariableEntry (&entries)[Count])
{
    for (const VariableEntry& entry : entries) Variable_RegisterBuiltin(entry.name, entry.getter, entry.setter);
}
