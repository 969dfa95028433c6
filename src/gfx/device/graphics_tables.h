// What the other graphics tables keep on the device, as the device's start-up, loss and
// shutdown reach it: surfaces, shaders and vertex buffers. None of these tables
// exists yet, so there is nothing to free, flush, release or re-create. Main thread only.
#pragma once

// Frees every surface (a display change or a lost device takes them all).
void GR_Surface_FreeAll();
// Compiles every shader asset on the new device, or releases what the old one made.
void D3DShader_RecreateAll();
void D3DShader_ReleaseAll();
// Releases the GPU buffers of every vertex buffer.
void VertexBuffer_ReleaseAllGPU();
