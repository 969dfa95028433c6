/*
 * Keeps the builtin functions in one growable array whose positions are the ids that lookups take;
 * registering appends, and freeing resets everything so the table can be filled again.
 */
#include "core/builtin_function_table.h"

#include "core/memory_manager.h"

#include <cstring>

namespace {

BuiltinFunctionEntry* entries;
int32_t count;
int32_t capacity;

}  // namespace

void Builtin_Register(const char* name, BuiltinFn function, int32_t argumentCount)
{
    if (count == capacity) {
        capacity += 500;
        MemoryManager_ReallocPtr(entries, sizeof(BuiltinFunctionEntry) * uint64_t(capacity), __FILE__, __LINE__);
    }
    BuiltinFunctionEntry& entry = entries[count++];
    // Clearing the whole field and copying at most 63 characters keeps the name terminated; a
    // longer name is cut.
    std::memset(entry.name, 0, sizeof entry.name);
    std::strncpy(entry.name, name, sizeof entry.name - 1);
    entry.function = function;
    entry.argumentCount = argumentCount;
}

// The name handed out lies inside the table, so it is good only until the table grows or is freed.
void Function_GetEntry(int32_t index, const char** name, BuiltinFn* function, int32_t* argumentCount)
{
    if (index < 0 || index >= count) return;
    *name = entries[index].name;
    *function = entries[index].function;
    *argumentCount = entries[index].argumentCount;
}

int32_t Function_Count() { return count; }

void Function_FreeTable()
{
    MemoryManager_Free(entries);
    entries = nullptr;
    count = 0;
    capacity = 0;
}
