// CPhysicsWorld: a room's physics world, made by the room that uses one and destroyed with it.
// Until the physics engine is built it keeps only the settings rooms give it, and no contact is
// ever being handled. Main thread only.
#pragma once

#include "motion/physics/physics_object.h"

#include <cstdint>

class CInstance;

class CPhysicsWorld {
public:
    CPhysicsWorld(float pixelsToMetres, int32_t updateRate);
    virtual ~CPhysicsWorld() = default;
    CPhysicsWorld(const CPhysicsWorld&) = default;
    CPhysicsWorld& operator=(const CPhysicsWorld&) = default;

    // The contact whose collision event runs, when it involves the instance: its number of
    // points, point i's position in room units and its unit normal (false without a point i).
    virtual int32_t GetContactPointCount(const CInstance* instance) const;
    virtual bool GetCollisionPoint(const CInstance* instance, int32_t point, PhysicsVector* position) const;
    virtual bool GetCollisionNormal(const CInstance* instance, int32_t point, PhysicsVector* normal) const;

    void CopyFrom(const CPhysicsWorld& source);
    void SetGravity(float x, float y);

    float pixelsToMetres;
    int32_t updateRate;
    float gravityX = 0;
    float gravityY = 0;
};

class CRoom;

// The world's step, and the reset and destruction of an instance's body. No world steps and no
// instance has a body until the physics engine is built.
void PhysicsWorld_Step(CPhysicsWorld* world, double gameSpeed, bool pathsExist);
void PhysicsObject_ResetForRoom(CInstance* instance, CRoom* room);
void PhysicsObject_Destroy(CInstance* instance);
