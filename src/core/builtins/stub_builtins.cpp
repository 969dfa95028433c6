/*
 * Each stub overwrites the result with a real, so the caller gets a number and not undefined.
 */
#include "core/builtins/stub_builtins.h"

void F_StubMinusOne(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue*) { result = RValue_Real(-1); }

void F_StubZero(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue*) { result = RValue_Real(0); }

void F_StubZeroInt(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue*) { result = RValue_Real(0); }
