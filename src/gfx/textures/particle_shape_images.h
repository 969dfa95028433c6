// The fourteen built-in particle shapes drawn as 64 x 64 images: every pixel white, the shape in
// alpha, centred, edges softened over about a texel and a half. Pure and deterministic: noise
// comes from a fixed hash of the texel, never from the scripts' random numbers.
#pragma once

#include <cstdint>

constexpr uint32_t kParticleShapeSide = 64;

// Fills 64 x 64 pixels (0xAABBGGRR, rows top first) with shape 0..13; a shape outside is clear.
void ParticleShape_Rasterise(int32_t shape, uint32_t* pixels);
