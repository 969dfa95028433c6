/*
 * Defines the vertex-buffer release as a call with an empty body.
 */
#include "gfx/device/graphics_tables.h"

void VertexBuffer_ReleaseAllGPU() {}
