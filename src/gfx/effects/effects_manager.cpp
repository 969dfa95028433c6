/*
 * Gives the effect and texture-loader hooks empty bodies, so calling them changes nothing.
 */
#include "gfx/effects/effects_manager.h"

void Effects_Init() {}
void Effects_Reset() {}
void FX_CallMethodOnLayers(const char*) {}
void Effects_Step(CRoom*) {}
void TextureLoadManager_Update() {}
