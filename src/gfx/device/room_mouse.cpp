/*
 * Reads pointer positions through two replaceable accessors, one per axis, and turns them into
 * room coordinates. Nothing is cached: each room query checks the device index, reads both axes
 * afresh and returns one.
 */
#include "gfx/device/room_mouse.h"

#include "draw/frame/room_draw_host.h"
#include "gfx/device/window_views.h"

namespace {

int32_t NoPointer(int) { return 0; }

PointerCoordinate pointerX = NoPointer;
PointerCoordinate pointerY = NoPointer;

}  // namespace

void GR_SetPointerSource(PointerCoordinate x, PointerCoordinate y)
{
    pointerX = x;
    pointerY = y;
}

int32_t GR_GetPointerWindowX(int32_t device) { return pointerX(device); }
int32_t GR_GetPointerWindowY(int32_t device) { return pointerY(device); }

namespace {

constexpr int32_t kPointerDevices = 10;

WindowPoint RoomPointOf(int32_t device)
{
    // Both axes are read even when one is wanted, because GR_WindowToRoom maps a whole point.
    WindowPoint point{pointerX(device), pointerY(device)};
    if (RoomDraw_Facts().exists) GR_WindowToRoom(point.x, point.y, point);
    return point;
}

bool KnownDevice(int32_t device) { return device >= 0 && device < kPointerDevices; }

}  // namespace

float GR_GetMouseRoomX(int32_t device) { return KnownDevice(device) ? float(RoomPointOf(device).x) : 0.0f; }
float GR_GetMouseRoomY(int32_t device) { return KnownDevice(device) ? float(RoomPointOf(device).y) : 0.0f; }
