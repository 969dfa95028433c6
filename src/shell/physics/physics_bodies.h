// The instance side of bodies (physics_bodies.cpp): bodies made from objects' physics settings,
// fixtures bound to instances and targets, and the collision category of an object.
#pragma once

#include "motion/physics/physics_object.h"

#include <cstdint>

class CInstance;
class CRoom;
class CPhysicsFixture;
class CPhysicsWorld;
class KWObjectBase;
struct RValue;

// Frees the instance's body, then makes one from its object's settings when the object uses
// physics, the instance shows an existing sprite and the room (null: the current room) has a world.
void PhysicsBody_CreateFromObject(CInstance* instance, CRoom* room);

// The finalised fixture bound to one instance of the world's room: its fixture id, or -1.
int32_t PhysicsBody_BindFixture(CPhysicsWorld& world, CPhysicsFixture& fixture, CInstance* instance, PhysicsVector offset,
                                bool keepOffset);

// physics_fixture_bind(_ext): every live instance of the target, with self as self and other;
// the id of the last bind, or -1.
int32_t Physics_BindFixtureToTarget(int32_t fixtureId, const RValue& target, KWObjectBase* self, PhysicsVector offset);

// The world's category slot for the object's collisions, or -1 when it collides with nothing.
int32_t PhysicsBody_AssignCategory(CPhysicsWorld& world, int32_t object);
