// The effects manager: its set-up at game start, its step once per frame, its reset at game end,
// the calls of effect hosts' methods on a room's effect layers, and the pool of temporary surfaces
// filters draw into. Effect instances are not built yet, so game start attaches nothing and no
// effect layer has a method to call.
// Also the texture loader's per-frame step. Main thread only. Invariant: a pool entry always names
// a surface that was made; an entry out of use is kept for one frame after its release.
#pragma once

#include <cstdint>

class CRoom;

void FX_Init();
// Once per frame from the Update pass: sweeps the temporary surfaces and counts the frame.
void FX_Step(CRoom* room);
// Game end: frees every pooled surface and empties the pool.
void FX_EndGame();
// Calls the method of that name on the effects of the room's effect layers (null: the current
// room), only on visible layers when `visibleOnly` is set.
void FX_CallMethodOnLayers(const char* method, CRoom* room, bool visibleOnly);
// A pooled surface of exactly that size, marked in use; a new one when none is free; -1 when no
// surface can be made.
int32_t FX_AcquireTempSurface(int32_t width, int32_t height);
// Gives a pooled surface back; a surface that is not in use only earns a console warning.
void FX_ReleaseTempSurface(int32_t id);

void Effects_ClearAll();
void TextureLoadManager_Update();
