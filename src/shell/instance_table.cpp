/*
 * Holds the instances as a vector in list order and as a hash map by id, and changes both together
 * in each add, remove and clear. It stores plain pointers and deletes no instance.
 */
#include "shell/instance_table.h"

#include "core/instance.h"

#include <algorithm>
#include <unordered_map>

namespace {

// Built on first call, so code that runs during static initialization elsewhere finds a
// constructed list.
std::vector<CInstance*>& RoomList()
{
    static std::vector<CInstance*> list;
    return list;
}

std::unordered_map<int32_t, CInstance*>& IdMap()
{
    static std::unordered_map<int32_t, CInstance*> map;
    return map;
}

}  // namespace

void InstanceTable_Add(CInstance* instance)
{
    // Without this the list would keep the old holder of the id beside the new one. Adding the
    // same instance again moves it to the end.
    if (CInstance* previous = Instance_FindById(instance->id)) InstanceTable_Remove(previous);
    RoomList().push_back(instance);
    IdMap()[instance->id] = instance;
}

void InstanceTable_Remove(CInstance* instance)
{
    std::vector<CInstance*>& list = RoomList();
    list.erase(std::remove(list.begin(), list.end(), instance), list.end());
    const auto found = IdMap().find(instance->id);
    // The pointer is compared too, so removing an instance that is not the one entered under its
    // id leaves the other's entry alone.
    if (found != IdMap().end() && found->second == instance) IdMap().erase(found);
}

void InstanceTable_Clear()
{
    RoomList().clear();
    IdMap().clear();
}

const std::vector<CInstance*>& Room_Instances() { return RoomList(); }

CInstance* Instance_FindById(int32_t id)
{
    if (id < 0) return nullptr;
    const auto found = IdMap().find(id);
    return found == IdMap().end() ? nullptr : found->second;
}
