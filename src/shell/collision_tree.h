// The collision tree: the spatial index of the instances that take part in collisions. Main
// thread only; an instance in the tree carries InstanceFlag_InCollisionTree.
#pragma once

class CInstance;

// Takes the instance out of the tree; harmless when it is not in it.
void CollisionTree_RemoveInstance(CInstance* instance);
