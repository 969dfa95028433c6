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
