#include "core/builtins/builtin_function_table.h"

#include "core/collections/hash.h"
#include "core/memory/memory_manager.h"

BuiltinFunctionTable BuiltinFunctions;

namespace {

constexpr int32_t GrowthStep = 500;

}  // namespace

int32_t Builtin_FindIndex(const char* name)
{
    for (int32_t i = 0; i < BuiltinFunctions.count; ++i)
        if (String_Equals(BuiltinFunctions.entries[i].name, name)) return i;
    return -1;
}

void Builtin_Register(const char* name, BuiltinFn function, int32_t argumentCount)
{
    BuiltinFunctionTable& table = BuiltinFunctions;
    if (table.count == table.capacity) {
        table.capacity += GrowthStep;
        MemoryManager_ReallocPtr(table.entries, sizeof(BuiltinFunctionEntry) * uint64_t(table.capacity), __FILE__,
                                 __LINE__);
    }
    table.entries[table.count++] = {MemoryManager_StrDup(name), function, argumentCount};
}

void Function_GetEntry(int32_t index, const char** name, BuiltinFn* function, int32_t* argumentCount)
{
    if (index < 0 || index >= BuiltinFunctions.count) return;
    const BuiltinFunctionEntry& entry = BuiltinFunctions.entries[index];
    *name = entry.name;
    *function = entry.function;
    *argumentCount = entry.argumentCount;
}

void Function_Replace(const char* name, BuiltinFn function)
{
    if (const int32_t index = Builtin_FindIndex(name); index >= 0) BuiltinFunctions.entries[index].function = function;
}

void Function_FreeTable()
{
    for (int32_t i = 0; i < BuiltinFunctions.count; ++i) MemoryManager_Free(BuiltinFunctions.entries[i].name);
    MemoryManager_Free(BuiltinFunctions.entries);
    BuiltinFunctions = {};
}
