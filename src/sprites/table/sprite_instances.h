// What the sprites need of the instances, which lie above them: what an instance without a draw
// event shows, what a skeleton's pose reads of its instance and the release of the instances'
// skeletons when a record goes (filled in by script/instances/instance_sprite_pose.cpp), and the instances to redo when a sprite changes
// (filled in by shell/asset_builtins/sprite_instances.cpp). Main thread only.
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
// What posing a skeleton reads of the instance it poses for.
float Sprite_InstanceImageSpeed(const CInstance* instance);
int32_t Sprite_InstanceSpriteIndex(const CInstance* instance);
// The instance's skeleton instance, made on first use for a skeletal sprite; null otherwise.
class CSkeletonInstance;
CSkeletonInstance* Sprite_InstanceSkeleton(CInstance* instance);

// Disposes the skeleton instances made from the record, of every instance of the current room
// (active and deactivated), before the record goes: an instance shows the sprite again with a
// skeleton made from its new record at its next use.
class CSkeletonSprite;
void Sprite_ForgetSkeletons(const CSkeletonSprite* record);

// Marks the bounding box of every instance of the current room (active and deactivated) that
// shows the sprite as changed, and queues each for its collision-tree entry. Nothing without a
// current room.
void Sprite_RefreshInstances(int32_t sprite);
