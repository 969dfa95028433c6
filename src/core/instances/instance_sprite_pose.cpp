/*
 * Answers the sprite code's questions about an instance. The pose is a copy, so later changes to
 * the instance do not reach it; image index and skeleton come through getters, the rest straight
 * from fields.
 */
#include "core/instances/instance.h"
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
