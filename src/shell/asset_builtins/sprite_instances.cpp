/*
 * Walks both instance lists of the current room and, for each instance showing the given sprite,
 * sets its dirty flag before queueing it for the collision tree.
 */
#include "sprites/table/sprite_instances.h"

#include "script/instances/collision_tree.h"
#include "script/instances/instance.h"
#include "script/instances/room_instance_lists.h"

void Sprite_RefreshInstances(int32_t sprite)
{
    RoomInstanceLists* lists = CurrentRoomInstances();
    if (lists == nullptr) return;
    for (const CRoomInstanceList* list : {&lists->activeInstances, &lists->deactivatedInstances}) {
        // The next link is read after the body has run, so queueing must leave depthNext intact.
        for (CInstance* instance = list->first; instance != nullptr; instance = instance->depthNext) {
            if (instance->spriteIndex != sprite) continue;
            instance->flags |= InstanceFlag_BoundingBoxDirty;
            CollisionTree_QueueInstance(instance);
        }
    }
}
