// What the layer code asks of the layer effects: whether a value holds an effect instance.
#pragma once

#include <cstdint>

struct RValue;

constexpr int32_t ObjectKind_EffectInstance = 22;

bool FX_GetEffectInstance(const RValue* value);
