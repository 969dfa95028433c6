// The window positions of the pointer devices, as the input publishes them. Main thread only.
#pragma once

#include <cstdint>

// A pointer device's window position along one axis. The input layer, which publishes the
// positions, hands in its accessors at its start-up (IO_Init); until then every device is at 0.
using PointerCoordinate = int32_t (*)(int device);
void GR_SetPointerSource(PointerCoordinate x, PointerCoordinate y);

// The raw window position of a pointer device.
int32_t GR_GetPointerWindowX(int32_t device);
int32_t GR_GetPointerWindowY(int32_t device);
