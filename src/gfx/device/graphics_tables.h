// What the vertex-buffer table keeps on the device, as the device's start-up, loss and shutdown
// reach it (surfaces are gfx/textures/surfaces.h, shaders gfx/state/shaders.h). The table does not
// exist yet, so there is nothing to release. Main thread only.
#pragma once

// Releases the GPU buffers of every vertex buffer.
void VertexBuffer_ReleaseAllGPU();
