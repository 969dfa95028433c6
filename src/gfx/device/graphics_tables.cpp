#include "gfx/device/graphics_tables.h"

void D3DShader_RecreateAll() {}

void D3DShader_ReleaseAll() {}

void VertexBuffer_ReleaseAllGPU() {}
