// The conversions and comparisons of the rule-based property protocol: an object is first reduced
// to a primitive through its "valueOf" or "toString" method, then converted. The rule-based
// operators, the exception reports and the general conversions and builtin argument getters (for
// texts and structs) build on them. Every routine with a status answers 0 done, 1 failed (reported,
// or left for the caller to report) or 2 a script exception propagating inside a VM run; out holds
// the result as far as it got. Main thread only.
#pragma once

#include "core/values/value.h"

#include <cstdint>

constexpr int32_t ConversionStatus_Done = 0;
constexpr int32_t ConversionStatus_Failed = 1;
constexpr int32_t ConversionStatus_Propagating = 2;

// Which method ToPrimitive tries first: hint 1 "toString", the number kinds "valueOf", no hint
// "toString" for a "Date" and "valueOf" for any other object.
constexpr int32_t PrimitiveHint_Number = ValueKind_Number;
constexpr int32_t PrimitiveHint_String = ValueKind_String;
constexpr int32_t PrimitiveHint_None = -1;

// The primitives (number, string, undefined, int32, int64, null, bool, ref) are copied; an object
// goes to OrdinaryToPrimitive; any other kind is reported. out is a counted value.
int32_t ToPrimitive(RValue* out, const RValue* value, int32_t hint);
int32_t OrdinaryToPrimitive(KWObjectBase* object, RValue* out, int32_t hint);

// Numbers, bools, the integer kinds, undefined and null give their number; an instance its id; any
// other object its primitive's number; a text the number it spells (hexadecimal "0x" texts as
// int64 outside the int32 range or with hexAsInt64), NaN when anything but white space is left
// over. Other kinds leave out as the caller set it and fail.
int32_t ToNumber(RValue* out, const RValue* value, bool hexAsInt64);

// A counted string value: numbers as their shortest round-trip text ("NaN", "Infinity", "0" for
// either zero), texts shared, "undefined", "null", "true"/"false", objects through their primitive,
// "[[unknown]]" for the rest.
int32_t ToString(RValue* out, const RValue* value);

bool ToBoolean(const RValue* value);

// ToNumber, truncated toward zero and wrapped modulo 2^32 (signed for ToInt32); NaN, infinities and
// magnitudes past the 64-bit range give 0. out is a number.
int32_t ToInt32(RValue* out, const RValue* value);
int32_t ToUint32(RValue* out, const RValue* value);

// x == y under the conversion rules; out := the number 1 or 0.
int32_t AbstractEquals(RValue* out, const RValue* x, const RValue* y);
// x === y: no conversion but among the number kinds; two int32 or two int64 values are not equal.
bool StrictEquals(const RValue* x, const RValue* y);
// Same kind, then numbers by value, texts by text, objects by identity, undefined and null always.
bool SameValue(const RValue* x, const RValue* y);
// x < y; out := the number 1 or 0, or undefined when either side is NaN. With leftFirst false the
// right side is converted first.
int32_t LessThan(RValue* out, const RValue* x, const RValue* y, bool leftFirst);
