// The collision tree: the R-tree of the bounding boxes of the collision-relevant instances of the
// current room, and the two lists that carry work between frames (instances whose entry must be
// refreshed, instances whose collisions the next pass tests). An instance is collision-relevant
// when its object may enter the tree and either every instance is asked for, its object has
// collision events or is a query's target, or the instance is solid. Main thread only; an
// instance in the tree carries InstanceFlag_InCollisionTree, and only the functions here and the
// room change's resets touch that flag.
#pragma once

#include "script/instances/instance.h"
#include "script/instances/object_definition.h"
#include "script/instances/rtree.h"

#include <cstdint>

class CObjectDef;

using InstanceTree = RTree<CInstance*>;

// Null until first needed.
extern InstanceTree* CollisionTree;
// The sentinels of the tree-update and collision-check lists.
extern CInstanceLink TreeUpdateList;
extern CInstanceLink CollisionCheckList;
// Set once a query asked for every instance; cleared when a room is set up.
extern bool AllInTree;
// Instances with any of these flags stay out of the tree.
extern uint32_t CollisionExclusionMask;

// The key rectangle: the bounding box with each axis ordered, NaN read as 0 and every
// coordinate clamped into [-1e30, 1e30], so that the tree never sees a non-finite value.
RTreeRect CollisionTree_KeyRect(const SpriteBox& box);
bool CollisionTree_IsRelevant(const CInstance* instance);
// Links the instance at the head of the list.
void CollisionTree_LinkAtHead(CInstanceLink& link, CInstanceLink& list);

void CollisionTree_AddInstance(CInstance* instance);

// The object flags that make every instance of the object collision-relevant.
constexpr uint32_t CollisionRelevanceMarks = ObjectFlag_InCollisionEvents | ObjectFlag_CollisionTarget;

inline bool CollisionTree_HasRelevanceMarks(const CInstance* instance)
{
    return instance->objectDefinition != nullptr &&
           ((instance->objectDefinition->flags & CollisionRelevanceMarks) || (instance->flags & InstanceFlag_Solid));
}

// Links the instance into the update list, and into the check list when its object has collision
// events.
void CollisionTree_LinkForUpdate(CInstance* instance);

// Queues a moved instance for the tree's update; nothing for one whose moves do not concern the
// tree. Inline, because every move of an instance passes here.
inline void CollisionTree_QueueInstance(CInstance* instance)
{
    if (CollisionTree_HasRelevanceMarks(instance)) CollisionTree_LinkForUpdate(instance);
}
void CollisionTree_QueueCheck(CInstance* instance);
// Replaces the entry kept under oldBox by the instance's current box.
void CollisionTree_UpdateInstance(CInstance* instance, const SpriteBox& oldBox);
// Takes the instance out of the tree and both lists; harmless when it is in none of them.
void CollisionTree_RemoveInstance(CInstance* instance);
void CollisionTree_FlushUpdates();
// An empty tree and empty lists (room end and game end).
void CollisionTree_Reset();
// Builds the tree again from the current room; an empty tree without one.
void CollisionTree_Rebuild(bool clearTargets);
// A rollback game keeps its managed instances out of the tree while it runs.
void Collision_ExcludeManagedInstances();
void Collision_IncludeManagedInstances();

// How a query against a target is answered.
constexpr int32_t CollisionTarget_None = -1;     // nothing can match
constexpr int32_t CollisionTarget_Tree = 1;      // search the tree
constexpr int32_t CollisionTarget_Scan = 2;      // scan the instance lists
// Makes the tree ready for a query against the target; `definition` receives the target's object
// (null for the other target kinds).
int32_t Collision_PrepareTarget(int32_t target, CObjectDef** definition);
