// effect_create_above's way in for code below the builtin table: a ready-made effect drawn above
// the instances. The particle system fills in the handler; until it does, an effect is not drawn.
// Main thread only.
#pragma once

#include <cstdint>

using EffectAboveHandler = void (*)(int32_t kind, double x, double y, int32_t size, int32_t colour);

void Effect_SetAboveHandler(EffectAboveHandler handler);

void Effect_CreateAbove(int32_t kind, double x, double y, int32_t size, int32_t colour);
