/*
 * Keeps a name and a parent index per object in one hash map, which the lookups reach through
 * Find.
 */
#include "shell/object_table.h"

#include <string>
#include <unordered_map>

namespace {

struct ObjectDefinition {
    std::string name;
    int32_t parentIndex;
};

std::unordered_map<int32_t, ObjectDefinition>& Definitions()
{
    static std::unordered_map<int32_t, ObjectDefinition> definitions;
    return definitions;
}

const ObjectDefinition* Find(int32_t index)
{
    const auto found = Definitions().find(index);
    return found == Definitions().end() ? nullptr : &found->second;
}

}  // namespace

void Object_Define(int32_t index, const char* name, int32_t parentIndex)
{
    // The name must not be null, since a std::string is built from it.
    Definitions()[index] = ObjectDefinition{name, parentIndex};
}

void Object_ClearTable() { Definitions().clear(); }

bool Object_Exists(int32_t index) { return Find(index) != nullptr; }

const char* Object_GetName(int32_t index)
{
    const ObjectDefinition* definition = Find(index);
    // Points into the stored string, so it holds only until the object is defined again or the
    // table is cleared.
    return definition ? definition->name.c_str() : nullptr;
}

// A parent chain that loops ends after as many steps as there are objects.
bool Object_IsOrDerivesFrom(int32_t objectIndex, int32_t ancestorIndex)
{
    // One step more than there are objects: a chain of 3 uses the fourth step to look up the
    // parent -1, which ends it.
    size_t steps = Definitions().size() + 1;
    for (int32_t index = objectIndex; steps-- > 0;) {
        // Compared before the lookup, so an index without a definition still matches itself.
        if (index == ancestorIndex) return true;
        const ObjectDefinition* definition = Find(index);
        if (definition == nullptr) return false;
        index = definition->parentIndex;
    }
    return false;
}
