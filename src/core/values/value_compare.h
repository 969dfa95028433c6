// The one three-way comparison of two script values of any kind, used by the truth test of
// compiled code, the comparison operators, the ds_* containers and the array builtins.
// Results: 0 equal, -1 less, 1 greater (or unequal without an order), -2 unordered (undefined
// against a number, object or reference). It never allocates.
#pragma once

#include "core/values/value.h"

#include <atomic>

// The epsilon of compiled-code comparisons and the array builtins (math_set_epsilon). Main thread.
extern double MathEpsilon;

// The tolerance of every ds_* container (ds_set_precision), never negative. Producer threads
// compare map keys with it while the main thread may set it, so it is read relaxed.
extern std::atomic<double> DsPrecision;

// Stores |precision| as the containers' tolerance and returns it.
double Ds_SetPrecision(double precision);

inline double DsTolerance() { return DsPrecision.load(std::memory_order_relaxed); }

// The general rules, for every pair of kinds.
int RValue_CompareAny(const RValue* left, const RValue* right, double tolerance, bool reportErrors);

// Numbers within `tolerance` compare equal. With `reportErrors`, an illegal array comparison and a
// failed conversion of a text are reported; comparing with an unset value is reported always.
// Two plain numbers whose difference is a number are answered inline, because the loops of game
// code compare one on every pass; everything else takes the general rules.
inline int RValue_Compare(const RValue* left, const RValue* right, double tolerance, bool reportErrors)
{
    if (((left->kind | right->kind) & ValueKindMask) == ValueKind_Number) {
        const double difference = left->real - right->real;
        if (difference <= tolerance && difference >= -tolerance) return 0;
        if (difference < 0) return -1;
        if (difference > 0) return 1;
    }
    return RValue_CompareAny(left, right, tolerance, reportErrors);
}

// The hash ds_map keys are bucketed by: the CRC-32 register over the value's bytes (a real's 8
// bytes, a text's bytes, an address; other numeric kinds as a real; undefined and unset 0). It
// reads payloads directly and never reports, so any thread may hash a key.
uint32_t RValue_Hash(const RValue* value);

// A second hash of the bytes RValue_Hash reads, by a multiply-and-shift mix of their words: keys
// forged to share a CRC, which is linear in its bytes, rarely share this hash too. The ds_map index
// spreads its keys by it. As deterministic as RValue_Hash.
uint32_t RValue_SpreadHash(const RValue* value);
