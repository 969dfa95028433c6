// CPhysicsWorld: a room's physics world, made by the room that uses one and destroyed with it.
// Until the physics engine is built it keeps only the settings rooms give it. Main thread only.
#pragma once

#include <cstdint>

class CPhysicsWorld {
public:
    CPhysicsWorld(float pixelsToMetres, int32_t updateRate);

    void CopyFrom(const CPhysicsWorld& source);
    void SetGravity(float x, float y);

    float pixelsToMetres;
    int32_t updateRate;
    float gravityX = 0;
    float gravityY = 0;
};

class CInstance;
class CRoom;

// The world's step, and the reset and destruction of an instance's body. No world steps and no
// instance has a body until the physics engine is built.
void PhysicsWorld_Step(CPhysicsWorld* world, double gameSpeed, bool pathsExist);
void PhysicsObject_ResetForRoom(CInstance* instance, CRoom* room);
void PhysicsObject_Destroy(CInstance* instance);
