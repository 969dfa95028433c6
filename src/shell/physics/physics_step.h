// The instance side of the physics worlds' step (physics_step.cpp).
#pragma once

// Lets a world's teardown release its instances' bodies and instances get bodies from their
// objects' settings; called once at start-up.
void PhysicsBodies_Install();
