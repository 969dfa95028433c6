// The position of a pointer device in room coordinates, as the mouse pass reads it: mapped through
// the window views while a room runs, the raw window position without one. Main thread only.
#pragma once

#include <cstdint>

// A pointer device's window position along one axis. The input layer, which publishes the
// positions, hands in its accessors at its start-up (IO_Init); until then every device is at 0.
using PointerCoordinate = int32_t (*)(int device);
void GR_SetPointerSource(PointerCoordinate x, PointerCoordinate y);

// The raw window position of a pointer device.
int32_t GR_GetPointerWindowX(int32_t device);
int32_t GR_GetPointerWindowY(int32_t device);

// 0 for a device outside 0..9.
float GR_GetMouseRoomX(int32_t device);
float GR_GetMouseRoomY(int32_t device);
