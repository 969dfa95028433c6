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

namespace {

// Counts links into every room list. Equal sort depths in the active list, and the whole
// inactive list, stand in the order of their links, so this count gives their order unwalked.
uint64_t RoomListLinks = 0;

void UnlinkFrom(CRoomInstanceList& list, CInstance* instance)
{
    (instance->depthPrevious != nullptr ? instance->depthPrevious->depthNext : list.first) = instance->depthNext;
    (instance->depthNext != nullptr ? instance->depthNext->depthPrevious : list.last) = instance->depthPrevious;
    instance->depthPrevious = instance->depthNext = nullptr;
    instance->roomList = nullptr;
    --list.count;
    RoomInstanceList_Changed(list);
}

// Links the instance after `after`, or at the head when `after` is null.
void LinkAfter(CRoomInstanceList& list, CInstance* after, CInstance* instance)
{
    instance->depthPrevious = after;
    instance->depthNext = after != nullptr ? after->depthNext : list.first;
    (after != nullptr ? after->depthNext : list.first) = instance;
    (instance->depthNext != nullptr ? instance->depthNext->depthPrevious : list.last) = instance;
    instance->roomList = &list;
    instance->linkedAt = ++RoomListLinks;
    ++list.count;
    RoomInstanceList_Changed(list);
}

}  // namespace

void CRoom::UnlinkInstance(CRoomInstanceList& list, CInstance* instance)
{
    if (&list == &activeInstances) depthOrder.Unlinking(instance);
    UnlinkFrom(list, instance);
}

void CRoom::AppendInstance(CRoomInstanceList& list, CInstance* instance)
{
    LinkAfter(list, list.last, instance);
    if (&list == &activeInstances) depthOrder.Linked(instance);
}

namespace {

// Out of the layer, the id map, the object's lists and `list`, and unrooted when asked.
void Release(CRoom* room, CInstance* instance, CRoomInstanceList& list, bool unroot)
{
    LayerRemoveInstance(room, instance);
    InstanceIdMap_Remove(instance->id);
    instance->Unlink();
    if (unroot) GcRemoveRoot(instance);
    room->UnlinkInstance(list, instance);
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
    LinkAfter(activeInstances, depthOrder.PlaceFor(activeInstances, instance->depth), instance);
    instance->sortedDepth = instance->depth;
    depthOrder.Linked(instance);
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

bool CRoom::Holds(const CInstance* instance) { return instance->roomList == &HoldingList(instance); }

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
        UnlinkInstance(activeInstances, instance);
        held.push_back(instance);
    }
    for (CInstance* instance : held) InsertInstanceByDepth(instance);
}

void CRoom::FreeActiveInstances()
{
    bool pending = false;
    while (CInstance* instance = activeInstances.first) {
        pending |= instance->pendingLists != 0;
        instance->pendingLists = 0;
        Release(this, instance, activeInstances, true);
    }
    if (pending) PendingLists_DropUnmarked();
}

void CRoom::FreeInactiveInstances()
{
    while (CInstance* instance = deactivatedInstances.first) Release(this, instance, deactivatedInstances, true);
}
