#include "draw/frame/room_draw.h"

#include "draw/frame/draw_state.h"

bool AutomaticDraw = true;
bool WindowVisible = true;
bool GR_DrawingGUI = false;

void Draw_Frame() {}
void Draw_NoteRoomTransition() {}
void GUI_RestoreTransform() {}

void Cameras_SetUpRoom(CRoom*) {}
bool Camera_GetInverseViewProjection(int32_t, float[16]) { return false; }

void Particles_UpdateAll() {}
void Particles_Destroy(int32_t) {}
void Particles_NoteRoomLayers() {}
void Particles_PrepareRoom(CRoom*) {}
