// What a sprite draws of an instance that has no draw event of its own. Instances lie above the
// sprites, so their owner fills this in (core/instances/instance_sprite_pose.cpp).
#pragma once

#include <cstdint>

class CInstance;

struct SpriteInstancePose {
    float x, y;
    float imageIndex;
    float xScale, yScale;
    float angle;  // degrees
    uint32_t colour;
    float alpha;
};

SpriteInstancePose Sprite_GetInstancePose(CInstance* instance);
