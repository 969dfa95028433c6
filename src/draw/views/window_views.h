// The window views: the graphics side's copy of the room views the frame draws, and the mappings
// between window coordinates (what pointers report) and room coordinates through them, with the
// application surface's letterbox bars. The room draw fills entries 0..7 every frame; entries
// 8..31 stay inactive. Main thread only.
// Invariant: a mapping whose arithmetic meets a zero divisor, or a result that is not finite or
// not a 32-bit integer, writes nothing, so callers keep the point they started from.
#pragma once

#include <cstdint>

struct WindowView {
    bool active = false;
    float viewX = 0, viewY = 0, viewWidth = 0, viewHeight = 0;
    float portX = 0, portY = 0, portWidth = 0, portHeight = 0;
    float angle = 0;
    int32_t cameraId = -1;
};

constexpr int32_t kWindowViewCount = 32;
extern WindowView WindowViews[kWindowViewCount];

// Whether the frame draws through the application surface; the room draw copies
// ApplicationSurfaceEnabled into it at the start of each frame.
extern bool ApplicationSurfaceActive;

// A camera's view-projection matrix or its inverse (rebuilt first when its view changed); false
// when no camera has the id. The cameras' owner hands these in; until then no camera exists and
// the mappings never go through one.
using CameraMatrixSource = bool (*)(int32_t cameraId, float matrix[16]);
void GR_Views_SetCameraSource(CameraMatrixSource viewProjection, CameraMatrixSource inverseViewProjection);

struct WindowPoint {
    int32_t x, y;
};

struct AppSurfaceRect {
    int32_t left, top, right, bottom;
};

// Both application-surface flags on, every entry inactive.
void GR_Views_Reset();
void GR_View_Set(int32_t index, float portX, float portY, float portWidth, float portHeight, float viewX, float viewY,
    float viewWidth, float viewHeight, float angle, int32_t cameraId);
void GR_View_Clear(int32_t index);

// Where the application surface lies on the window, between the letterbox bars.
AppSurfaceRect GR_GetAppSurfaceRect();
// A window point in the room through view `index`; false (room untouched) for an index outside
// 0..31, an inactive entry or an empty port.
bool GR_View_WindowToRoom(int32_t index, int32_t windowX, int32_t windowY, WindowPoint& room);
// A room point on the window through view `index`; the rounded room point when the view cannot map.
WindowPoint GR_View_RoomToWindow(int32_t index, float roomX, float roomY);
// A window point in the room through the topmost view under it, else the room scaled to the window.
void GR_WindowToRoom(int32_t windowX, int32_t windowY, WindowPoint& room);
// The topmost view drawn to the application surface under a window point, or -1.
int32_t GR_View_AtWindowPoint(int32_t windowX, int32_t windowY);
// Pointer device 0's room position through view `index`; 0 when that view cannot map it.
float GR_View_GetMouseX(int32_t index);
float GR_View_GetMouseY(int32_t index);
