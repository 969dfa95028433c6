// Destroying the instances a target names, as instance_destroy and the layer manager do it: the
// destroy event (when asked) and the clean-up event run, then the instance is marked destroyed
// for the room to remove at the end of the pass. Main thread only.
#pragma once

#include <cstdint>

class CInstance;

// Instances already destroyed, deactivated or with a managed destroy pending are left alone.
void DestroyInstances(CInstance* self, CInstance* other, int32_t target, bool runDestroyEvent);
