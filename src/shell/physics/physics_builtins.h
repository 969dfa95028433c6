// The registration functions of the "Physics.." module, in the order the module runs them.
#pragma once

void PhysicsWorld_RegisterBuiltins();
