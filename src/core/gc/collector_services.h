// What the collector needs of the layers above it, which define these: the objects that runner
// globals hold outside every room (rooms/rooms/room_collector_roots.cpp), and what an instance
// gives up with its root (script/instances/instance.cpp). Main thread only.
#pragma once

class KWObjectBase;

// Pushes those objects with force; called at every step, and does nothing while no room runs.
void Gc_PushRunnerRoots();

// Frees the physics object of an instance (object kind instance) that leaves the root set.
void Gc_ReleaseUnrootedInstance(KWObjectBase* instance);
