// The phy_ builtin variables: the physics body of the instance they run as, in room units
// (pixels, degrees, per step) over the world's units. Main thread only.
#pragma once

// Registers them in their fixed order, inside the instance group.
void PhysicsVariables_Register();
