// The effects manager: its set-up at game start, its step once per frame, its reset at game end,
// the calls of effect hosts' methods on a room's effect layers, and the pool of temporary surfaces
// filters draw into; also the texture loader's per-frame step. The layer walks are defined by the
// rooms (rooms/layers/layer_effects.cpp), which own the layers effects live on; the pool lives
// here. Main thread only. Invariant: a pool entry always names a surface that was made; an entry
// out of use is kept for one frame after its release.
#pragma once

#include <cstdint>

class CRoom;
class KWObjectBase;
struct RValue;

// Game start, once until game end: makes the constructors' self and attaches effects to the
// layers of every room that name one.
void FX_Init();
// Once per frame from the Update pass: steps the visible, enabled effect layers' effects once
// each, then sweeps the temporary surfaces and counts the frame.
void FX_Step(CRoom* room);
// Game end: every room's effect layers lose their effects, the constructors' self is unrooted
// and every pooled surface is freed.
void FX_EndGame();
// Calls the method of that name on the effects of the room's effect layers (null: the current
// room), only on visible layers when `visibleOnly` is set.
void FX_CallMethodOnLayers(const char* method, CRoom* room, bool visibleOnly);

// The self scripted effects' constructors run with, made at game start: a new one is rooted and
// the earlier one unrooted; null only unroots.
void FX_SetConstructorSelf(KWObjectBase* self);
KWObjectBase* FX_ConstructorSelf();

// A pooled surface of exactly that size, marked in use; a new one when none is free; -1 when no
// surface can be made.
int32_t FX_AcquireTempSurface(int32_t width, int32_t height);
// Gives a pooled surface back; a surface that is not in use only earns a console warning.
void FX_ReleaseTempSurface(int32_t id);
// The pool's part of the effects step: frees what was not used for over a frame, counts the frame.
void FX_StepTempSurfaces();
void FX_FreeTempSurfaces();
// Frames the effects manager has stepped.
int32_t FX_FrameCount();
