// The fixed-result builtins that stand behind names of other platforms' features, so that game
// code written for those platforms links and runs here. None reads its arguments.
#pragma once

#include "core/builtins/builtin_function_table.h"

// The number -1.
void Builtin_StubMinusOne(RValue& result, KWObjectBase* self, KWObjectBase* other, int argc, RValue* args);
// The number 0.
void Builtin_StubZero(RValue& result, KWObjectBase* self, KWObjectBase* other, int argc, RValue* args);
// The number 0, for names whose other platforms answer an integer.
void Builtin_StubZeroInt(RValue& result, KWObjectBase* self, KWObjectBase* other, int argc, RValue* args);
