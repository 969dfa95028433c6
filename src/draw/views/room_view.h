// A room's view slot: where it looks in the room, where it shows in the window and which camera
// it looks through. Rooms hold eight; the view_* builtin variables read and write these fields.
// Main thread only.
#pragma once

#include <cstdint>

struct RoomView {
    bool visible = false;
    float viewX = 0;
    float viewY = 0;
    float viewWidth = 0;
    float viewHeight = 0;
    int32_t portX = 0;
    int32_t portY = 0;
    int32_t portWidth = 0;
    int32_t portHeight = 0;
    float angle = 0;
    int32_t hborder = 0;
    int32_t vborder = 0;
    int32_t hspeed = 0;
    int32_t vspeed = 0;
    int32_t followObject = 0;
    int32_t surfaceId = -1;
    int32_t cameraId = -1;
};
