#include "gfx/effects/effects_manager.h"

void Effects_Init() {}
void Effects_Reset() {}
void Effects_ClearAll() {}
void FX_CallMethodOnLayers(const char*) {}
KWObjectBase* FX_GetFilterHost(const RValue&) { return nullptr; }
void FX_CallMethod(KWObjectBase*, const char*, int32_t) {}
void Effects_Step(CRoom*) {}
void TextureLoadManager_Update() {}
