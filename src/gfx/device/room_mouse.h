// The position of a pointer device in room coordinates, as the mouse pass reads it. Until views
// map the window to the room it is the raw window position of the device. Main thread only.
#pragma once

#include <cstdint>

float GR_GetMouseRoomX(int32_t device);
float GR_GetMouseRoomY(int32_t device);
