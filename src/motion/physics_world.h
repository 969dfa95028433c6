// What the tick and the room changes need of the physics world: its step and the reset of an
// instance's body for a room. The physics world is not built yet, so no room has one and no
// instance a body. Main thread only.
#pragma once

class CInstance;
class CPhysicsWorld;
class CRoom;

void PhysicsWorld_Step(CPhysicsWorld* world, double gameSpeed, bool pathsExist);
void PhysicsObject_ResetForRoom(CInstance* instance, CRoom* room);
void PhysicsObject_Destroy(CInstance* instance);
