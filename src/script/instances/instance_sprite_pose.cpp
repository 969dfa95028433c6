/*
 * Answers the sprite code's questions about an instance: its pose, image speed, sprite and
 * skeleton. The pose and the skeleton go through GetImageIndex and GetSkeletonInstance, which can
 * rescale the index or create the skeleton, so those calls take a mutable instance.
 */
#include "script/instances/instance.h"
#include "script/instances/room_instance_lists.h"
#include "sprites/skeletons/skeleton_instance.h"
#include "sprites/table/sprite_instances.h"

SpriteInstancePose Sprite_GetInstancePose(CInstance* instance)
{
    return {.x = instance->x, .y = instance->y, .imageIndex = instance->GetImageIndex(), .xScale = instance->imageXScale,
        .yScale = instance->imageYScale, .angle = instance->imageAngle, .colour = instance->imageBlend,
        .alpha = instance->imageAlpha};
}

float Sprite_InstanceImageSpeed(const CInstance* instance) { return instance->imageSpeed; }

int32_t Sprite_InstanceSpriteIndex(const CInstance* instance) { return instance->spriteIndex; }

CSkeletonInstance* Sprite_InstanceSkeleton(CInstance* instance) { return instance->GetSkeletonInstance(); }

// Deactivated instances hold skeletons too, so both lists are walked. GetSkeletonInstance makes a
// new one on the next request if the sprite is still skeletal.
void Sprite_ForgetSkeletons(const CSkeletonSprite* record)
{
    RoomInstanceLists* lists = CurrentRoomInstances();
    if (lists == nullptr || record == nullptr) return;
    for (const CRoomInstanceList* list : {&lists->activeInstances, &lists->deactivatedInstances}) {
        for (CInstance* instance = list->first; instance != nullptr; instance = instance->depthNext) {
            if (instance->skeletonInstance == nullptr || instance->skeletonInstance->record != record) continue;
            SkeletonInstance_Dispose(instance->skeletonInstance);
            instance->skeletonInstance = nullptr;
        }
    }
}
