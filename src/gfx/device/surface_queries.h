// What the buffers ask of surfaces: whether an index names one, its size and its texture record.
// No surface table exists yet, so every index answers "no surface". Main thread only.
#pragma once

#include <cstdint>

struct D3DTexture;

bool GR_Surface_Exists(int32_t surface);
int32_t GR_Surface_GetWidth(int32_t surface);
int32_t GR_Surface_GetHeight(int32_t surface);
D3DTexture* GR_Surface_GetTexture(int32_t surface);
