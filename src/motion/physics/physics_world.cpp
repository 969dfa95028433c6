#include "motion/physics/physics_world.h"

CPhysicsWorld::CPhysicsWorld(float scale, int32_t rate) : pixelsToMetres(scale), updateRate(rate) {}

void CPhysicsWorld::CopyFrom(const CPhysicsWorld& source) { *this = source; }

void CPhysicsWorld::SetGravity(float x, float y)
{
    gravityX = x;
    gravityY = y;
}

int32_t CPhysicsWorld::GetContactPointCount(const CInstance*) const { return 0; }
bool CPhysicsWorld::GetCollisionPoint(const CInstance*, int32_t, PhysicsVector*) const { return false; }
bool CPhysicsWorld::GetCollisionNormal(const CInstance*, int32_t, PhysicsVector*) const { return false; }

void PhysicsWorld_Step(CPhysicsWorld*, double, bool) {}
void PhysicsObject_ResetForRoom(CInstance*, CRoom*) {}
void PhysicsObject_Destroy(CInstance*) {}
