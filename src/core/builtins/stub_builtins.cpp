#include "core/builtins/stub_builtins.h"

void Builtin_StubMinusOne(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue*) { result = RValue_Real(-1); }

void Builtin_StubZero(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue*) { result = RValue_Real(0); }

void Builtin_StubZeroInt(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue*) { result = RValue_Real(0); }
