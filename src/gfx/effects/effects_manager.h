// What the tick and the room changes need of the effects manager and the texture loader: effect
// layers called by method name ("room_start", "room_end", "step"), the manager's set-up and
// reset, and the texture loader's per-frame step. Layer effects are not built yet, so no effect
// exists to call. Main thread only.
#pragma once

#include <cstdint>

class CRoom;
class KWObjectBase;
struct RValue;

void Effects_Init();
void Effects_Reset();
void Effects_ClearAll();
void FX_CallMethodOnLayers(const char* method);
// The filter host a layer's effect value holds; null for now.
KWObjectBase* FX_GetFilterHost(const RValue& effect);
// Calls the host's method ("layer_begin", "layer_end") with the layer id.
void FX_CallMethod(KWObjectBase* host, const char* method, int32_t layerId);
void Effects_Step(CRoom* room);
void TextureLoadManager_Update();
