// What the shader and vertex-buffer tables keep on the device, as the device's start-up, loss and
// shutdown reach it (surfaces are gfx/textures/surfaces.h). Neither table exists yet, so there is
// nothing to release or re-create. Main thread only.
#pragma once

// Compiles every shader asset on the new device, or releases what the old one made.
void D3DShader_RecreateAll();
void D3DShader_ReleaseAll();
// Releases the GPU buffers of every vertex buffer.
void VertexBuffer_ReleaseAllGPU();
