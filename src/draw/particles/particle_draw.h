// The room draw's entries to the particle systems and the shape images particles draw with.
// Main thread only.
#pragma once

#include <cstdint>

struct D3DTexture;
struct TexturePageEntry;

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
// The shape textures from the built-in images, made once the device exists; the white image
// of slot 14 and built-in image 16 besides.
void Particles_CreateTextures();
// After the data file's EMBI chunk: the embedded images that replace shapes by name.
void Particles_FindShapeImages();
void Particles_FreeTextures();
// For a shape 0..13: its built-in texture (null before Particles_CreateTextures), and the data
// file's replacement (null when there is none).
D3DTexture* ParticleShape_Texture(int32_t shape);
TexturePageEntry* ParticleShape_Replacement(int32_t shape);
