/*
 * Keeps the names in an array by position and in a hash map that leads back to the id. An id is
 * VariableIdBase plus the position, so the fourth name gets 100003.
 */
#include "core/variable_names.h"

#include "core/memory_manager.h"
#include "core/robin_hood_map.h"

namespace {

StrHashMap<int32_t> nameMap;
char** names;
int32_t nameCount;
int32_t nameCapacity;

}  // namespace

int32_t VarName_FindOrAdd(const char* name)
{
    int32_t id = VarName_Find(name);
    if (id >= 0) return id;
    if (nameCount == nameCapacity) {
        nameCapacity += 8;
        // Growing may move the pointer array but not the copied strings, which the map uses as
        // keys.
        MemoryManager_ReallocPtr(names, sizeof(char*) * uint64_t(nameCapacity), __FILE__, __LINE__);
    }
    char* copy = MemoryManager_StrDup(name);
    names[nameCount] = copy;
    id = VariableIdBase + nameCount++;
    if (nameMap.capacity == 0) nameMap.Init(128);
    nameMap.Insert(copy, id);
    return id;
}

int32_t VarName_Find(const char* name)
{
    auto* entry = nameMap.Find(name);
    return entry ? entry->value : -1;
}

const char* VarName_GetName(int32_t id)
{
    int32_t position = id - VariableIdBase;
    return position >= 0 && position < nameCount ? names[position] : "<unknown variable>";
}
