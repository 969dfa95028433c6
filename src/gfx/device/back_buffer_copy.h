// The copy of the device render target onto the back buffer: one full-target textured quad drawn
// straight through the device with a shader pair, input layout, vertex buffer and states of its
// own. They are made with the device and released before it. Main thread only.
#pragma once

#include "gfx/textures/d3d_texture.h"

// On GR_D3D_Device; false (the failed call reported) when something could not be made.
bool BackBufferCopy_Create();
void BackBufferCopy_Release();
// Draws `source` over the whole of the bound target and viewport (targetWidth x targetHeight),
// untinted and unblended: point-sampled when the sizes match, so each pixel lands as it was drawn,
// filtered when the copy scales. The context's other bindings are as they were afterwards.
void BackBufferCopy_Draw(D3DTexture* source, uint32_t targetWidth, uint32_t targetHeight);
