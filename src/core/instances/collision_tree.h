// The collision tree: the spatial index of the instances that take part in collisions. Main
// thread only; an instance in the tree carries InstanceFlag_InCollisionTree.
#pragma once

class CInstance;

// Takes the instance out of the tree; harmless when it is not in it.
void CollisionTree_RemoveInstance(CInstance* instance);

void CollisionTree_AddInstance(CInstance* instance);

struct RoomInstanceLists;
// Drops the tree and builds it again from the room's active instances.
void CollisionTree_Rebuild(RoomInstanceLists* room);
