// What the tick and the room changes need of the effects manager and the texture loader: effect
// layers called by method name ("room_start", "room_end", "step"), the manager's set-up and
// reset, and the texture loader's per-frame step. Layer effects are not built yet, so no effect
// exists to call. Main thread only.
#pragma once

class CRoom;

void Effects_Init();
void Effects_Reset();
void FX_CallMethodOnLayers(const char* method);
void Effects_Step(CRoom* room);
void TextureLoadManager_Update();
