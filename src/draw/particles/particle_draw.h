// The room draw's entries to the particle systems and the shape images particles draw with.
// Main thread only.
#pragma once

#include <cstdint>

struct D3DTexture;

// Draws the system whatever its automatic-draw switch says.
void ParticleSystem_DrawNow(int32_t system);
// A layer's particle-system element: draws the system when it exists and draws automatically.
void ParticleSystem_DrawAuto(int32_t system);
// The legacy depth-ordered draw: every automatically drawn system within 0.01 of `depth`.
void ParticleSystems_DrawAtDepth(float depth);
// The greatest depth a system draws at; -1e9 when there is none.
float ParticleSystems_MaxDepth();
// The greatest system depth below `depth`; -1e9 when none remains.
float ParticleSystems_NextDepthBelow(float depth);
// The image a shape draws with; null draws the shape as a plain square.
void Particles_SetShapeTexture(int32_t shape, D3DTexture* texture);
