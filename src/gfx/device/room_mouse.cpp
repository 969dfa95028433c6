#include "gfx/device/room_mouse.h"

#include "shell/input/input_state.h"

float GR_GetMouseRoomX(int32_t device) { return float(IO_GetPointerX(device)); }
float GR_GetMouseRoomY(int32_t device) { return float(IO_GetPointerY(device)); }
