// How instances enter and leave a room: linking by depth, creation at a depth or on a layer,
// removal, and freeing whole lists at reset.
#include "core/errors/script_error.h"
#include "core/gc/garbage_collector.h"
#include "net/rollback/rollback_state.h"
#include "rooms/layers/layer.h"
#include "rooms/rooms/room_internal.h"
#include "script/instances/collision_tree.h"
#include "script/instances/instance.h"
#include "script/instances/instance_table.h"
#include "script/instances/object_table.h"

#include <vector>

void RoomInstanceList_Unlink(CRoomInstanceList& list, CInstance* instance)
{
    (instance->depthPrevious != nullptr ? instance->depthPrevious->depthNext : list.first) = instance->depthNext;
    (instance->depthNext != nullptr ? instance->depthNext->depthPrevious : list.last) = instance->depthPrevious;
    instance->depthPrevious = instance->depthNext = nullptr;
    --list.count;
    RoomInstanceList_Changed(list);
}

void RoomInstanceList_Append(CRoomInstanceList& list, CInstance* instance)
{
    instance->depthPrevious = list.last;
    instance->depthNext = nullptr;
    (list.last != nullptr ? list.last->depthNext : list.first) = instance;
    list.last = instance;
    ++list.count;
    RoomInstanceList_Changed(list);
}

namespace {

// Out of the layer, the id map, the object's lists and `list`, and unrooted when asked.
void Release(CRoom* room, CInstance* instance, CRoomInstanceList& list, bool unroot)
{
    LayerRemoveInstance(room, instance);
    InstanceIdMap_Remove(instance->id);
    instance->Unlink();
    if (unroot) GcRemoveRoot(instance);
    RoomInstanceList_Unlink(list, instance);
}

void Enter(CRoom* room, CInstance* instance)
{
    GcAddRoot(instance);
    room->InsertInstanceByDepth(instance);
    InstanceIdMap_Add(instance);
}

void Settle(CRoom* room, CInstance* instance)
{
    Object_InheritCollisionTarget(instance->objectDefinition);
    CollisionTree_AddInstance(instance);
    instance->ResetPhysicsBody(room);
}

// A managed instance made while the rollback session forbids it is reported once it exists: it
// is made all the same, and the report may throw.
void ReportManagedCreation(const CInstance* instance)
{
    if (ManagedChangeNesting > 0 && (instance->flags & InstanceFlag_Managed))
        ScriptError("Unable to create managed object during draw or destroy event and before the rollback start event. %s",
                    ManagedChangeReason);
}

}  // namespace

void CRoom::InsertInstanceByDepth(CInstance* instance)
{
    CRoomInstanceList& list = activeInstances;
    CInstance* before = list.last;
    while (before != nullptr && before->sortedDepth > instance->depth) before = before->depthPrevious;
    instance->depthPrevious = before;
    instance->depthNext = before != nullptr ? before->depthNext : list.first;
    (before != nullptr ? before->depthNext : list.first) = instance;
    (instance->depthNext != nullptr ? instance->depthNext->depthPrevious : list.last) = instance;
    instance->sortedDepth = instance->depth;
    ++list.count;
    RoomInstanceList_Changed(list);
}

CInstance* CRoom::CreateInstance(float x, float y, int32_t object)
{
    auto* instance = new CInstance(x, y, Instance_TakeNextId(), object, true);
    AddInstance(instance);
    return instance;
}

CInstance* CRoom::CreateInstanceAtDepth(float x, float y, int32_t depth, int32_t object)
{
    auto* instance = new CInstance(x, y, Instance_TakeNextId(), object, true);
    instance->depth = float(depth);
    AddInstance(instance);
    ReportManagedCreation(instance);
    return instance;
}

CInstance* CRoom::CreateInstanceOnLayer(float x, float y, RoomLayer* layer, int32_t object)
{
    if (layer == nullptr) return nullptr;
    auto* instance = new CInstance(x, y, Instance_TakeNextId(), object, true);
    instance->depth = float(layer->depth);
    Enter(this, instance);
    LayerAddInstance(this, layer, instance);
    Settle(this, instance);
    ReportManagedCreation(instance);
    return instance;
}

void CRoom::AddInstance(CInstance* instance)
{
    Enter(this, instance);
    LayerAssignInstance(this, instance);
    Settle(this, instance);
}

void CRoom::RemoveInstance(CInstance* instance, bool unroot)
{
    Release(this, instance, HoldingList(instance), unroot);
}

// The list flag, not the deactivated flag, tells where the instance is linked: an instance
// deactivated in this pass stays in the active list until the pass's changes are applied.
CRoomInstanceList& CRoom::HoldingList(const CInstance* instance)
{
    return instance->flags & InstanceFlag_InInactiveList ? deactivatedInstances : activeInstances;
}

bool CRoom::Holds(const CInstance* instance)
{
    for (const CInstance* node = HoldingList(instance).first; node != nullptr; node = node->depthNext) {
        if (node == instance) return true;
    }
    return false;
}

void CRoom::RemoveCarriedInstance(CInstance* instance)
{
    CObjectDef* definition = instance->objectDefinition;
    RemoveInstance(instance, false);
    instance->objectDefinition = definition;
}

void CRoom::ResortInstances(std::span<CInstance* const> instances)
{
    std::vector<CInstance*> held;
    for (CInstance* instance : instances) {
        if ((instance->flags & InstanceFlag_InInactiveList) || !Holds(instance)) continue;
        RoomInstanceList_Unlink(activeInstances, instance);
        held.push_back(instance);
    }
    for (CInstance* instance : held) InsertInstanceByDepth(instance);
}

void CRoom::FreeActiveInstances()
{
    while (CInstance* instance = activeInstances.first) {
        RemoveInstanceFromPendingLists(instance);
        Release(this, instance, activeInstances, true);
    }
}

void CRoom::FreeInactiveInstances()
{
    while (CInstance* instance = deactivatedInstances.first) Release(this, instance, deactivatedInstances, true);
}
