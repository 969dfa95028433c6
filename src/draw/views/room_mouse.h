// The position of a pointer device in room coordinates, as the mouse pass reads it: mapped through
// the window views while a room runs, the raw window position without one. Main thread only.
#pragma once

#include "draw/views/window_views.h"

#include <cstdint>

// A window point in room coordinates, mapped as the pointers are.
WindowPoint GR_WindowPointToRoom(int32_t windowX, int32_t windowY);
// 0 for a device outside 0..9.
float GR_GetMouseRoomX(int32_t device);
float GR_GetMouseRoomY(int32_t device);
