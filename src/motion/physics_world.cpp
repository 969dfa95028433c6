/*
 * Does nothing yet: stepping, resetting and destroying leave everything unchanged.
 */
#include "motion/physics_world.h"

void PhysicsWorld_Step(CPhysicsWorld*, double, bool) {}
void PhysicsObject_ResetForRoom(CInstance*, CRoom*) {}
void PhysicsObject_Destroy(CInstance*) {}
