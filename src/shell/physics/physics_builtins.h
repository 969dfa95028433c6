// The "Physics.." module's registration: every physics builtin, in the order of their function
// ids (the world's, the fixtures', the bodies' forces and properties, the joints', the particles',
// then debug drawing).
#pragma once

#include <cstdint>

void Physics_RegisterBuiltins();

// The registration functions Physics_RegisterBuiltins runs, one a source file.
void PhysicsWorld_RegisterBuiltins();
void PhysicsFixture_RegisterBuiltins();
void PhysicsForce_RegisterBuiltins();
void PhysicsJoint_RegisterBuiltins();
void PhysicsParticle_RegisterBuiltins();
// The two particle drawing builtins, which PhysicsParticle_RegisterBuiltins places among its own.
void PhysicsParticleDraw_RegisterBuiltins();
void PhysicsDebug_RegisterBuiltins();

// A particle alpha's byte: alpha x 255 truncated, an alpha outside 0..1 or NaN held to the byte's
// ends, never converted out of its range.
uint8_t PhysicsParticle_AlphaByte(float alpha);
