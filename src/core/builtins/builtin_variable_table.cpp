/*
 * Fills and reads the single table of builtin variables, where the position of an entry is its id.
 * Variable_InitBuiltins empties it, then runs the instance group, closes the boundary and adds the
 * global ones; the optional float shortcuts can be attached only after an entry exists. Lookups go
 * from name to id through the map, then from id to entry.
 */
#include "core/builtins/builtin_variable_table.h"

#include "core/builtins/script_arguments.h"
#include "core/errors/message_box.h"
#include "core/memory/memory_manager.h"

BuiltinVariableTable BuiltinVariables;
VariableWriteGuard Variable_WriteGuard = nullptr;

namespace {

constexpr int32_t NameMapCapacity = 128;

bool IsRegistered(int32_t id) { return id >= 0 && id < BuiltinVariables.count; }

void EmptyTable()
{
    BuiltinVariableTable& table = BuiltinVariables;
    for (int32_t i = 0; i < table.count; ++i) MemoryManager_Free(table.entries[i].name);
    table.names.Free();
    table = {};
}

}  // namespace

void Variable_RegisterBuiltin(const char* name, BuiltinVarGetter getter, BuiltinVarSetter setter)
{
    BuiltinVariableTable& table = BuiltinVariables;
    if (table.count == BuiltinVariableLimit) {
        ShowMessageUTF8("INTERNAL ERROR: Adding too many variables");
        return;
    }
    // Lets a registration work even when Variable_InitBuiltins has not prepared the map.
    if (table.names.entries == nullptr) table.names.Init(NameMapCapacity);
    BuiltinVariableEntry& entry = table.entries[table.count];
    // A null setter is what makes a variable read-only. The float field and float setter start
    // empty.
    entry = {MemoryManager_StrDup(name), getter, setter, setter != nullptr, 0, nullptr};
    table.names.Insert(entry.name, table.count);
    ++table.count;
}

void Variable_SetBuiltinFloatField(int32_t id, uint32_t offset)
{
    if (IsRegistered(id)) BuiltinVariables.entries[id].floatField = offset;
}

void Variable_SetBuiltinFloatSetter(int32_t id, BuiltinFloatSetter setter)
{
    // A read-only variable is refused a float setter, which would otherwise offer a way round its
    // missing setter.
    if (IsRegistered(id) && BuiltinVariables.entries[id].settable) BuiltinVariables.entries[id].floatSetter = setter;
}

void Variable_MarkInstanceBoundary() { BuiltinVariables.instanceBoundary = BuiltinVariables.count; }

int32_t Variable_FindBuiltin(const char* name)
{
    const auto* found = BuiltinVariables.names.Find(name);
    return found != nullptr ? found->value : -1;
}

const char* Variable_BuiltinName(int32_t id)
{
    return IsRegistered(id) ? BuiltinVariables.entries[id].name : "<unknown built-in variable>";
}

bool Variable_GetBuiltinDirect(CInstance* self, int32_t id, int32_t arrayIndex, RValue* out)
{
    // Done before the id check, so a failed lookup does not leave an old value in out.
    out->kind = ValueKind_Unset;
    if (!IsRegistered(id)) return false;
    return BuiltinVariables.entries[id].getter(self, arrayIndex, out);
}

void Variable_InitBuiltins(BuiltinVariableGroup instanceGroup, BuiltinVariableGroup globalGroup)
{
    EmptyTable();
    BuiltinVariables.names.Init(NameMapCapacity);
    if (instanceGroup != nullptr) instanceGroup();
    // The order of the groups decides the ids: if the instance group registers 40 variables, 0 to
    // 39 are instance builtins and the script arguments start at 40.
    Variable_MarkInstanceBoundary();
    // The global group starts with the running script's arguments.
    ScriptArguments_RegisterBuiltins();
    if (globalGroup != nullptr) globalGroup();
}

void Variable_FreeBuiltins() { EmptyTable(); }
