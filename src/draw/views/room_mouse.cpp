/*
 * Gives pointer positions in room coordinates by passing the window position through the window
 * views while a room exists.
 */
#include "draw/views/room_mouse.h"

#include "draw/frame/room_draw_host.h"
#include "draw/views/window_views.h"
#include "gfx/device/window_pointers.h"

namespace {

constexpr int32_t kPointerDevices = 10;

WindowPoint RoomPointOf(int32_t device) { return GR_WindowPointToRoom(GR_GetPointerWindowX(device), GR_GetPointerWindowY(device)); }

bool KnownDevice(int32_t device) { return device >= 0 && device < kPointerDevices; }

}  // namespace

WindowPoint GR_WindowPointToRoom(int32_t windowX, int32_t windowY)
{
    // Starting from the window position means a mapping that writes nothing returns the raw point.
    WindowPoint point{windowX, windowY};
    if (RoomDraw_Facts().exists) GR_WindowToRoom(point.x, point.y, point);
    return point;
}

float GR_GetMouseRoomX(int32_t device) { return KnownDevice(device) ? float(RoomPointOf(device).x) : 0.0f; }
float GR_GetMouseRoomY(int32_t device) { return KnownDevice(device) ? float(RoomPointOf(device).y) : 0.0f; }
