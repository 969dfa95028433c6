/*
 * Looks scripts up in a flat table by index or name, giving null for an index out of range.
 */
#include "core/script.h"

#include <cstring>

CScript** scripts = nullptr;
int32_t scriptCount = 0;

CScript* Script_Get(int32_t index) { return index < 0 || index >= scriptCount ? nullptr : scripts[index]; }

int32_t Script_Count() { return scriptCount; }

bool Script_IndexValid(int32_t id)
{
    // Id 100003 becomes index 3, while 3 itself passes unchanged.
    if (id >= ScriptIdBase) id -= ScriptIdBase;
    return Script_Get(id) != nullptr;
}

int32_t Script_FindIndexByFullName(const char* name)
{
    for (int32_t i = scriptCount - 1; i >= 0; --i) {
        if (scripts[i] && scripts[i]->name && std::strcmp(scripts[i]->name, name) == 0) return i;
    }
    return -1;
}
