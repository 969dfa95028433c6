/*
 * Holds the builtins in a growing array, with a map beside it from each name to its first index.
 * Registration feeds both; lookups and replacement by name go through the map, while calls and
 * Function_GetEntry use the array. Two counters let holders of an entry notice that the array
 * moved or was freed.
 */
#include "core/builtins/builtin_function_table.h"

#include "core/collections/robin_hood_map.h"
#include "core/memory/memory_manager.h"

#include <cstring>
#include <vector>

BuiltinFunctionTable BuiltinFunctions{.entries = nullptr, .count = 0, .capacity = 0, .generation = 0, .layout = 1};

namespace {

constexpr int32_t GrowthStep = 500;

// Each name's first entry, keyed by the entry's own name text: every start links about a hundred
// names, and comparing each against some 2,550 builtins one by one cost a millisecond a game.
RobinHoodMap<const char*, int32_t, StrKeyTraits> FirstEntryByName;

}  // namespace

int32_t Builtin_FindIndex(const char* name)
{
    if (name == nullptr) return -1;
    const auto* found = FirstEntryByName.Find(name);
    return found != nullptr ? found->value : -1;
}

void Builtin_Register(const char* name, BuiltinFn function, int32_t argumentCount)
{
    BuiltinFunctionTable& table = BuiltinFunctions;
    if (table.count == table.capacity) {
        table.capacity += GrowthStep;
        // Growing may move the array, so an entry pointer bound under the old layout number must
        // be looked up again.
        ++table.layout;
        MemoryManager_ReallocPtr(table.entries, sizeof(BuiltinFunctionEntry) * uint64_t(table.capacity), __FILE__,
                                 __LINE__);
    }
    char* const copy = MemoryManager_StrDup(name);
    // Only the first entry of a name is mapped: a name registered at 7 and again at 20 is found as
    // 7, and 20 is reachable by index only.
    if (FirstEntryByName.Find(copy) == nullptr) FirstEntryByName.Insert(copy, table.count);
    table.entries[table.count++] = {copy, function, argumentCount};
}

void Builtin_CallPadded(const BuiltinFunctionEntry& entry, RValue& result, KWObjectBase* self, KWObjectBase* other,
                        int32_t argc, RValue* args)
{
    argc = argc < 0 ? 0 : argc;
    constexpr int32_t InlineCount = 16;
    RValue few[InlineCount];
    std::vector<RValue> many;
    RValue* padded = few;
    if (entry.argumentCount > InlineCount) {
        many.resize(static_cast<size_t>(entry.argumentCount));
        padded = many.data();
    }
    // With no arguments, args may be null, which memcpy does not allow.
    if (argc) std::memcpy(padded, args, sizeof(RValue) * static_cast<size_t>(argc));
    for (int32_t i = argc; i < entry.argumentCount; ++i) padded[i] = RValue{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined};
    // The destructor does the copying back, so changes the builtin made to its arguments reach
    // args even when it throws a script error.
    struct WriteBack {
        RValue* to;
        const RValue* from;
        int32_t count;
        ~WriteBack()
        {
            if (count) std::memcpy(to, from, sizeof(RValue) * static_cast<size_t>(count));
        }
    } writeBack{args, padded, argc};
    // The builtin still gets the real count: with argumentCount 3 and argc 1 it sees argc 1, one
    // copied value and two undefined ones.
    entry.function(result, self, other, argc, padded);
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
    FirstEntryByName.Free();
    for (int32_t i = 0; i < BuiltinFunctions.count; ++i) MemoryManager_Free(BuiltinFunctions.entries[i].name);
    MemoryManager_Free(BuiltinFunctions.entries);
    // Both counters move on instead of restarting, so a number remembered from before the free
    // cannot match the refilled table.
    BuiltinFunctions = {.entries = nullptr,
                        .count = 0,
                        .capacity = 0,
                        .generation = BuiltinFunctions.generation + 1,
                        .layout = BuiltinFunctions.layout + 1};
}
