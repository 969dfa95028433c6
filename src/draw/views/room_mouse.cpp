#include "draw/views/room_mouse.h"

#include "draw/frame/room_draw_host.h"
#include "draw/views/window_views.h"
#include "gfx/device/window_pointers.h"

namespace {

constexpr int32_t kPointerDevices = 10;

WindowPoint RoomPointOf(int32_t device)
{
    WindowPoint point{GR_GetPointerWindowX(device), GR_GetPointerWindowY(device)};
    if (RoomDraw_Facts().exists) GR_WindowToRoom(point.x, point.y, point);
    return point;
}

bool KnownDevice(int32_t device) { return device >= 0 && device < kPointerDevices; }

}  // namespace

float GR_GetMouseRoomX(int32_t device) { return KnownDevice(device) ? float(RoomPointOf(device).x) : 0.0f; }
float GR_GetMouseRoomY(int32_t device) { return KnownDevice(device) ? float(RoomPointOf(device).y) : 0.0f; }
