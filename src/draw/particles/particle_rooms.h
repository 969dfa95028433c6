// Particle systems on the running room's layers (new runtime only; otherwise these leave the
// systems without elements, and creation makes a system drawn by depth). Main thread only.
#pragma once

#include <cstdint>

// A system on the layer `layerId` of the layer builtins' target room, or with -1 on a dynamic
// layer at depth 0; -1 when the layer is missing or its element cannot be added. A system that is
// not persistent is destroyed when the room ends.
int32_t ParticleSystem_CreateOnLayer(int32_t layerId, bool persistent);
// Removes the system's element from its layer.
void ParticleSystem_Detach(int32_t system);
// Moves the system's element to a dynamic layer at the system's depth.
void ParticleSystem_ApplyDepth(int32_t system);
// After a clear: the element back at depth 0 unless its layer already lies there.
void ParticleSystem_Relink(int32_t system);
void ParticleSystem_SetLayer(int32_t system, int32_t layerId);
// The id of the layer drawing the system in the running room; -1 when none.
int32_t ParticleSystem_GetLayer(int32_t system);
// The target room's layer of that name; -1 when none.
int32_t ParticleLayers_FindByName(const char* name);
// Room end: every element removed, the systems that were not persistent destroyed, the names of
// the others' layers kept for the next room.
void ParticleSystems_RoomEnd();
// Room start: each system without an element placed on its kept layer, made at its depth when
// the room lacks it, or else on a dynamic layer at its depth.
void ParticleSystems_RoomStart();
// The system table was emptied: no kept layer name belongs to a system any more.
void ParticleSystems_ForgetCarriedLayers();
