// Calls made by compiled game code: builtins by their index in the builtin table, and method
// values (or function indices) held in values. Both leave the result undefined before the callee
// runs, and restore what they changed on return and on unwinding. Main thread only.
#pragma once

#include "core/values/value.h"

#include <cstdint>

class CScriptRef;
class KWObjectBase;

// A new unbound method of builtin number n or of script n (100000 + index): the work of the
// `method` builtin for function ids. Null when n names neither.
CScriptRef* MethodOfFunction(int32_t n);

// Copies the argc values argv points to bytewise into one contiguous array and calls builtin
// number `index` with it, naming the builtin in CurrentBuiltinName meanwhile. An index outside
// the table is reported as an invalid function.
void CallBuiltinByIndex(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t argc, int32_t index,
                        RValue** argv);

// Calls a method value, or a number naming a builtin or a script (100000 + n). The method's bound
// self, when it has one, is the callee's self.
void CallMethod(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t argc, const RValue* method,
                RValue** argv);
