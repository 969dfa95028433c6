// CSkeletonInstance: the skeletal animation state of an instance with a skeletal sprite, owned by
// the instance and made on first use. No skeleton data is read yet: a skeleton has no frames,
// cannot pose itself (so callers fall back to the sprite's ordinary box) and touches nothing.
#pragma once

#include "sprites/table/sprite_table.h"

#include <cstdint>

class CSkeletonInstance {
public:
    virtual ~CSkeletonInstance() = default;

    void CopyFrom(const CSkeletonInstance& source) { currentFrame = source.currentFrame; }
    int32_t GetAnimationFrames(const CSprite*, int32_t) const { return 0; }
    // Poses the skeleton and answers its box; false when it cannot.
    bool GetBoundingBox(SpriteBox&, float, float, float, float, float, float) const { return false; }

    bool CollidePoint(float, float, float, float, float, float, float, float) const { return false; }
    bool CollideRectangle(float, float, float, float, float, float, const SpriteBox&) const { return false; }
    bool CollideEllipse(float, float, float, float, float, float, const SpriteBox&) const { return false; }
    bool CollideLine(float, float, float, float, float, float, float, float, float, float) const { return false; }
    bool CollideSkeleton(const CSkeletonInstance&) const { return false; }
    bool CollideSpriteMask(const CSprite*, int32_t, float, float, float, float, float) const { return false; }

    float currentFrame = 0;
};
