// The fixed-result builtins that stand behind names of features this runner does not have (other
// platforms' features, retired asset caches and room transitions), so that game code that calls
// them links and runs here. None reads its arguments.
#pragma once

#include "core/builtins/builtin_function_table.h"

// The number -1.
void F_StubMinusOne(RValue& result, KWObjectBase* self, KWObjectBase* other, int argc, RValue* args);
// The number 0.
void F_StubZero(RValue& result, KWObjectBase* self, KWObjectBase* other, int argc, RValue* args);
// The number 0, for names whose other platforms answer an integer.
void F_StubZeroInt(RValue& result, KWObjectBase* self, KWObjectBase* other, int argc, RValue* args);
