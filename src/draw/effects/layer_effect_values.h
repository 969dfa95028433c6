// What the layer code asks of the layer effects: the effect instance a value holds.
#pragma once

#include <cstdint>

struct RValue;
class EffectInstance;

constexpr int32_t ObjectKind_EffectInstance = 22;

// The instance when the value is an object of the effect-instance kind; null (not found) otherwise.
EffectInstance* FX_GetEffectInstance(const RValue* value);
