/*
 * Answers each query with a constant: false, size 0 or a null texture.
 */
#include "gfx/device/surface_queries.h"

bool GR_Surface_Exists(int32_t) { return false; }

int32_t GR_Surface_GetWidth(int32_t) { return 0; }

int32_t GR_Surface_GetHeight(int32_t) { return 0; }

D3DTexture* GR_Surface_GetTexture(int32_t) { return nullptr; }
