#include "motion/physics/physics_world.h"

CPhysicsWorld::CPhysicsWorld(float scale, int32_t rate) : pixelsToMetres(scale), updateRate(rate) {}

void CPhysicsWorld::CopyFrom(const CPhysicsWorld& source) { *this = source; }

void CPhysicsWorld::SetGravity(float x, float y)
{
    gravityX = x;
    gravityY = y;
}

void PhysicsWorld_Step(CPhysicsWorld*, double, bool) {}
void PhysicsObject_ResetForRoom(CInstance*, CRoom*) {}
void PhysicsObject_Destroy(CInstance*) {}
