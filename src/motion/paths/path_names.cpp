/*
 * Looks paths up by name and names them by id, on top of the path table.
 */
#include "motion/paths/path_names.h"

#include "motion/paths/path_table.h"

#include <cstring>

bool Path_IndexValid(int32_t index) { return Path_Get(index) != nullptr; }

int32_t Path_Find(const char* name)
{
    for (int32_t id = 0; id < Path_Count(); ++id) {
        const char* slotName = Path_SlotName(id);
        // Empty slots have a null name, which must not reach strcmp.
        if (slotName != nullptr && std::strcmp(slotName, name) == 0) return id;
    }
    return -1;
}

const char* Path_GetName(int32_t index)
{
    const char* name = Path_SlotName(index);
    return name != nullptr ? name : "<undefined>";
}
