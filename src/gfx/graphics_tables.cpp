/*
 * Defines the table, shader and buffer clean-up calls with empty bodies.
 */
#include "gfx/graphics_tables.h"

void GR_Surface_FreeAll() {}

void GR_Texture_ClearTable() {}

void D3DShader_RecreateAll() {}

void D3DShader_ReleaseAll() {}

void VertexBuffer_ReleaseAllGPU() {}
