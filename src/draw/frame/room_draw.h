// The per-frame room draw: the application surface's upkeep, pre-draw, the room through every
// visible view (or once without views), post-draw, the blit of the application surface to the
// window, the three draw-GUI passes in GUI coordinates and the cursor sprite; the drawing
// defaults, a camera's matrices, and the particle systems' per-frame update and
// room hand-over. The room itself is drawn through the room draw host (room_draw_host.h), which
// the shell hands in at start-up. Main thread only.
// Invariant: the vertex batch is flushed before every viewport or render-target change, so batched
// vertices never draw under the wrong target.
#pragma once

#include <cstdint>

class CRoom;
struct Matrix;

// Automatic drawing (draw_enable_drawevent) and the window's visibility (window_get_visible).
extern bool AutomaticDraw;
extern bool WindowVisible;
// Set while the room draw runs its draw-GUI passes, during which the surface stack's last pop
// restores the GUI view (GUI_RestoreView) instead of the saved view.
extern bool GR_DrawingGUI;

// The view being drawn, or whose camera is being updated (view_current).
extern int32_t CurrentViewIndex;

// The application surface's size over the extent of the visible view ports; (1, 1) outside the
// room draw's view loop and whenever that extent is not positive.
struct PortScaleRecord {
    float x = 1.0f, y = 1.0f;
};
extern PortScaleRecord PortScale;

// Maps window pixels to GUI coordinates; refreshed by every frame's GUI passes.
extern float GUI_InverseMatrix[16];

void Draw_Frame();
// The view mapping and following of every visible view, and PortScale.
void UpdateViews();
// Blits a surface into the rectangle of the current target, letterboxed when keepAspect asks.
void DrawApplicationSurface(int32_t surface, int32_t x, int32_t y, int32_t width, int32_t height, bool keepAspect,
    bool resetStates);
void GUI_ComputeTransform(Matrix& view, Matrix& inverse, float& scaleX, float& scaleY, float& offsetX,
    float& offsetY);
// The GUI view and cull rectangle, when the GUI size changes during the GUI passes.
void GUI_UpdateTransform();
// The whole window as the viewport with the GUI projection, view and cull rectangle.
void GUI_RestoreView();
// The window sized to the running room's visible view ports, or to the room without views.
void SetWindowSizeFromRoom();

// A camera's view-projection matrix and its inverse, for the window views' mappings; false when
// there is no such camera.
bool Camera_GetViewProjection(int32_t cameraId, float matrix[16]);
bool Camera_GetInverseViewProjection(int32_t cameraId, float matrix[16]);

