/*
 * Membership is a single flag bit on the instance, so adding or removing twice changes nothing
 * more; a rebuild sets it along the active list's depthNext chain.
 */
#include "core/instances/collision_tree.h"

#include "core/instances/instance.h"
#include "core/instances/room_instance_lists.h"

void CollisionTree_RemoveInstance(CInstance* instance) { instance->flags &= ~InstanceFlag_InCollisionTree; }

void CollisionTree_AddInstance(CInstance* instance) { instance->flags |= InstanceFlag_InCollisionTree; }

void CollisionTree_Rebuild(RoomInstanceLists* room)
{
    for (CInstance* instance = room->activeInstances.first; instance != nullptr; instance = instance->depthNext)
        CollisionTree_AddInstance(instance);
}
