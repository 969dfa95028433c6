// What the tick and the room changes need of drawing, views and particles: the per-frame room
// draw, the drawing defaults, the room-transition note, the cameras' room set-up and matrices, and
// the particle systems' per-frame update and room hand-over. Only the drawing defaults are built:
// nothing is drawn and no particle system exists. Main thread only.
#pragma once

#include <cstdint>

class CRoom;

// Automatic drawing (draw_enable_drawevent) and the window's visibility (window_get_visible).
extern bool AutomaticDraw;
extern bool WindowVisible;
// Set while the room draw runs its draw-GUI pass; the surface stack's last pop then restores the
// GUI projection and viewport (GUI_RestoreTransform) instead of the saved view.
extern bool GR_DrawingGUI;
void GUI_RestoreTransform();

void Draw_Frame();
void Draw_NoteRoomTransition();

void Cameras_SetUpRoom(CRoom* room);
// The camera's inverse view-projection matrix; false when there is no such camera.
bool Camera_GetInverseViewProjection(int32_t cameraId, float matrix[16]);

void Particles_UpdateAll();
void Particles_Destroy(int32_t id);
void Particles_NoteRoomLayers();
void Particles_PrepareRoom(CRoom* room);
