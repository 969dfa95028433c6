// The surface builtins of the "Graphic.." module: creating, resizing and freeing surfaces, making
// them drawing targets, drawing them like sprites, copying between them and reading their pixels
// and the back buffer's. Main thread only.
#pragma once

#include <cstdint>

// The largest side a surface may have: the largest texture the device makes.
constexpr int32_t kSurfaceMaxSide = 16384;

void Surface_RegisterBuiltins();

// surface_set_target for compiled code, without the argument array.
bool SurfaceSetTargetDirect(int32_t id);
