/*
 * Removal only clears the membership bit in the instance's flags; the other bits stay.
 */
#include "shell/collision_tree.h"

#include "core/instance.h"

void CollisionTree_RemoveInstance(CInstance* instance) { instance->flags &= ~InstanceFlag_InCollisionTree; }
