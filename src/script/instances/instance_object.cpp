// Setting, changing and copying an instance's object: the instance joins the object's lists,
// takes its defaults and keeps its place in the collision tree.
#include "core/data_image/game_header.h"
#include "core/gc/garbage_collector.h"
#include "core/values/value_copy.h"
#include "motion/physics/physics_world.h"
#include "script/instances/collision_tree.h"
#include "script/instances/instance.h"
#include "script/instances/instance_table.h"
#include "script/instances/object_table.h"
#include "script/instances/room_instance_lists.h"
#include "sprites/skeletons/skeleton_instance.h"

#include <algorithm>

namespace {

// Bits outside instanceFlag keep their value, and the object's bit may sit at another place in its
// word, since only zero or not zero counts.
void Follow(uint32_t& flags, uint32_t instanceFlag, bool on)
{
    flags = on ? flags | instanceFlag : flags & ~instanceFlag;
}

void FollowVisibleAndPersistent(uint32_t& flags, uint32_t objectFlags)
{
    Follow(flags, InstanceFlag_Visible, objectFlags & ObjectFlag_Visible);
    Follow(flags, InstanceFlag_Persistent, objectFlags & ObjectFlag_Persistent);
}

}  // namespace

// The old object has to drop this instance before the pointer to that object is replaced. An
// unknown index leaves objectDefinition null and skips all the defaults below.
void CInstance::SetObjectIndex(int32_t index, bool addToObjectList)
{
    objectIndex = index == -1 ? 0 : index;
    if (objectDefinition != nullptr) objectDefinition->RemoveInstance(this);
    objectDefinition = ObjectHash_Find(objectIndex);
    if (objectDefinition == nullptr) return;
    if (addToObjectList) objectDefinition->AddInstance(this);
    const uint32_t objectFlags = objectDefinition->flags;
    maskIndex = objectDefinition->maskIndex;
    depth = float(objectDefinition->depth);
    if (objectFlags & ObjectFlag_Solid) {
        flags |= InstanceFlag_Solid | InstanceFlag_BoundingBoxDirty;
        CollisionTree_QueueInstance(this);
    } else {
        flags &= ~InstanceFlag_Solid;
        // Not being solid isn't enough to leave the tree: an instance whose object has collision
        // events or is a collision target stays in it.
        if (!AllInTree && !(objectFlags & (ObjectFlag_InCollisionEvents | ObjectFlag_CollisionTarget)))
            CollisionTree_RemoveInstance(this);
    }
    FollowVisibleAndPersistent(flags, objectFlags);
    Follow(flags, InstanceFlag_Managed, objectFlags & ObjectFlag_Managed);
    SetSpriteIndex(objectDefinition->spriteIndex);
    MarkMoved();
}

// The object lists stay as they are until CompleteObjectChange runs. Meanwhile
// ChangedObjectInstances lets iterators and counts find the instance under its new object.
void CInstance::ChangeObject(int32_t index)
{
    PendingList_Add(ChangedObjectInstances, this);
    flags |= InstanceFlag_ObjectChanged;
    // Only the first change is remembered, since that object's list still holds the instance:
    // after A to B to C before completion, it is A's list that has to be left.
    if (previousObjectDefinition == nullptr) previousObjectDefinition = objectDefinition;
    objectIndex = index;
    objectDefinition = ObjectHash_Find(index);
    if (objectDefinition == nullptr) return;
    const uint32_t objectFlags = objectDefinition->flags;
    maskIndex = objectDefinition->maskIndex;
    if (!NewRuntime) depth = float(objectDefinition->depth);
    Follow(flags, InstanceFlag_Solid, objectFlags & ObjectFlag_Solid);
    FollowVisibleAndPersistent(flags, objectFlags);
    SetSpriteIndex(objectDefinition->spriteIndex);
    if (!NewRuntime) PendingList_Add(Run_DepthChangeList, this);
    // The old body goes and the new object's settings make the new one.
    ResetPhysicsBody(nullptr);
    MarkMoved();
}

// The list order follows the rooms: the instance leaves both lists of its object before it joins
// them again, so it ends up last in them.
void CInstance::CompleteObjectChange()
{
    flags &= ~InstanceFlag_ObjectChanged;
    if (previousObjectDefinition != nullptr) previousObjectDefinition->RemoveInstance(this);
    previousObjectDefinition = nullptr;
    if (objectDefinition != nullptr) {
        objectDefinition->RemoveInstance(this);
        objectDefinition->AddInstance(this);
    }
    // The flag and both object lists are settled by now; only the place in the current room's
    // order is left, which a deactivated instance doesn't need.
    if ((flags & InstanceFlag_Deactivated) || CurrentRoomInstances() == nullptr) return;
    CurrentRoom_ResortInstance(this);
}

void CInstance::ResetPhysicsBody(CRoom* room) { PhysicsObject_ResetForRoom(this, room); }

// Fields are written directly because the setters would rederive one form of the motion from the
// other and queue the instance each time. The id is copied, but nothing here enters it in the id
// map.
void CInstance::CopyFrom(const CInstance& source, bool addToObjectList)
{
    // Has to come before objectDefinition is overwritten, or the old object's list would keep this
    // instance.
    if (objectDefinition != nullptr) objectDefinition->RemoveInstance(this);
    // With the count unknown, the copied imageIndex isn't rescaled when it is next read.
    skeletonFrameCount = -1.0f;
    id = source.id;
    spriteIndex = source.spriteIndex;
    animationBaseIndex = source.animationBaseIndex;
    loadedImageIndex = source.loadedImageIndex;
    animationSpeedScale = source.animationSpeedScale;
    imageIndex = source.imageIndex;
    imageSpeed = source.imageSpeed;
    imageXScale = source.imageXScale;
    imageYScale = source.imageYScale;
    imageAngle = source.imageAngle;
    imageAlpha = source.imageAlpha;
    imageBlend = source.imageBlend;
    maskIndex = source.maskIndex;
    depth = source.depth;
    x = source.x;
    y = source.y;
    xStart = source.xStart;
    yStart = source.yStart;
    xPrevious = source.xPrevious;
    yPrevious = source.yPrevious;
    direction = source.direction;
    speed = source.speed;
    friction = source.friction;
    gravityDirection = source.gravityDirection;
    gravity = source.gravity;
    hSpeed = source.hSpeed;
    vSpeed = source.vSpeed;
    std::copy(std::begin(source.boundingBox), std::end(source.boundingBox), boundingBox);
    objectIndex = source.objectIndex;
    objectDefinition = source.objectDefinition;
    if (objectDefinition != nullptr && addToObjectList) objectDefinition->AddInstance(this);
    std::copy(std::begin(source.alarms), std::end(source.alarms), alarms);
    CopyMembersFrom(source);
    flags = source.flags & ~InstanceFlag_InCollisionTree;
    flags |= this->flags & InstanceFlag_InCollisionTree;
    // The box was copied while stale, so this instance needs its own place in the queue.
    if (source.flags & InstanceFlag_BoundingBoxDirty) CollisionTree_QueueInstance(this);
    if (const CInstancePathAndTimeline* from = source.pathAndTimeline) {
        CInstancePathAndTimeline* to = PathAndTimeline();
        to->pathIndex = from->pathIndex;
        SetPathPosition(from->pathPosition);
        to->pathSpeed = from->pathSpeed;
        to->pathScale = from->pathScale;
        to->pathOrientation = from->pathOrientation;
        to->pathEndAction = from->pathEndAction;
        to->pathPositionPrevious = from->pathPositionPrevious;
        to->timelineIndex = from->timelineIndex;
        to->timelinePositionPrevious = from->timelinePositionPrevious;
        to->timelinePosition = from->timelinePosition;
        to->timelineSpeed = from->timelineSpeed;
    }
    creationCode = source.creationCode;
    preCreateCode = source.preCreateCode;
    // The old skeleton goes first, and the copy gets one of its own rather than the source's
    // pointer, so each instance can dispose of what it holds.
    SkeletonInstance_Dispose(skeletonInstance);
    skeletonInstance = nullptr;
    if (source.skeletonInstance != nullptr) {
        skeletonInstance = new CSkeletonInstance();
        skeletonInstance->CopyFrom(*source.skeletonInstance);
    }
    layer = source.layer;
}

// Merges rather than replaces: members of the source are added or overwritten, and a member that
// only this instance has stays. The owner scope has to last through the loop, as the values are
// assigned inside it.
void CInstance::CopyMembersFrom(const CInstance& source)
{
    GcOwnerScope owner(this);
    source.ForEachOwnMember([&](int32_t id, const RValue* value) { RValueAssign(GetOrAddMapMember(id), value); });
}
