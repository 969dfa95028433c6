// The conversion of a value to a number under the rule-based property protocol, as the general
// conversions and the builtin argument getters use it for texts and structs. Until the struct
// property model can reduce an object to a primitive, only instances convert (to their id); the
// white space it skips is the ASCII set. Main thread only.
#pragma once

#include "core/values/value.h"

#include <cstdint>

constexpr int32_t ConversionStatus_Done = 0;
constexpr int32_t ConversionStatus_Failed = 1;  // reported, or left for the caller to report

// Numbers, bools, the integer kinds, undefined and null give their number; a text gives the
// number it spells (hexadecimal as int64 when it leaves the 32-bit range or `hexAsInt64` is set),
// NaN when anything but white space follows it. Other kinds leave `out` as the caller set it.
int32_t ToNumber(RValue* out, const RValue* value, bool hexAsInt64);
