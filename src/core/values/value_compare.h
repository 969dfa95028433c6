// The one three-way comparison of two script values of any kind, used by the truth test of
// compiled code, the comparison operators, the ds_* containers and the array builtins.
// Results: 0 equal, -1 less, 1 greater (or unequal without an order), -2 unordered (undefined
// against a number, object or reference). It never allocates.
#pragma once

#include "core/values/value.h"

// The epsilon of compiled-code comparisons and the array builtins (math_set_epsilon). Main thread.
extern double MathEpsilon;

// Numbers within `tolerance` compare equal. With `reportErrors`, an illegal array comparison and a
// failed conversion of a text are reported; comparing with an unset value is reported always.
int RValue_Compare(const RValue* left, const RValue* right, double tolerance, bool reportErrors);
