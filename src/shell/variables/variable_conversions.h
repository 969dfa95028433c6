// How every builtin variable's setter reads the value it is given, and how getters answer: a
// number is used as it is, any other kind goes through RValueToReal. "Rounded" rounds to the
// nearest integer with ties to even (the processor's rounding), "narrowed" makes a 32-bit float.
#pragma once

#include "core/text/number_truncation.h"
#include "core/values/value_conversion.h"

#include <cmath>
#include <cstdint>

inline float NarrowedValue(const RValue* value) { return static_cast<float>(RValueToReal(value)); }
inline double RoundedValue(const RValue* value) { return std::nearbyint(RValueToReal(value)); }
inline int32_t RoundedInt32(const RValue* value) { return TruncateToInt32(RoundedValue(value)); }
inline int32_t TruncatedInt32(const RValue* value) { return TruncateToInt32(RValueToReal(value)); }

// The three ways a flag is read from a value.
inline bool RoundedNonZero(const RValue* value) { return std::nearbyint(NarrowedValue(value)) != 0; }
inline bool RoundedAtLeastOne(const RValue* value) { return RoundedValue(value) >= 1; }
inline bool AboveOneHalf(const RValue* value) { return RValueToReal(value) > 0.5; }

inline bool AnswerReal(RValue* result, double number)
{
    *result = RValue_Real(number);
    return true;
}

inline bool AnswerFlag(RValue* result, uint32_t flags, uint32_t flag) { return AnswerReal(result, (flags & flag) ? 1 : 0); }

inline void SetFlag(uint32_t& flags, uint32_t flag, bool on) { flags = on ? (flags | flag) : (flags & ~flag); }

// Array-like variables address element 0 for an index outside their range or no index at all.
inline int32_t ElementIndex(int32_t arrayIndex, int32_t count)
{
    return static_cast<uint32_t>(arrayIndex) < static_cast<uint32_t>(count) ? arrayIndex : 0;
}
