/*
 * Registers the physics builtins by calling one registration function per area in function id
 * order.
 */
#include "shell/physics/physics_builtins.h"

void Physics_RegisterBuiltins()
{
    PhysicsWorld_RegisterBuiltins();
    PhysicsFixture_RegisterBuiltins();
    PhysicsForce_RegisterBuiltins();
    PhysicsJoint_RegisterBuiltins();
    PhysicsParticle_RegisterBuiltins();
    PhysicsDebug_RegisterBuiltins();
}
