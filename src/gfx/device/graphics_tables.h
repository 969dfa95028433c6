// What the vertex-buffer table keeps on the device, as the device's start-up, loss and shutdown
// reach it (surfaces are gfx/textures/surfaces.h, shaders gfx/state/shaders.h; the table itself
// gfx/state/vertex_buffers.h). Main thread only.
#pragma once

// Releases and frees the device copy of every vertex buffer; frozen buffers keep their bytes.
void VertexBuffer_ReleaseAllGPU();
