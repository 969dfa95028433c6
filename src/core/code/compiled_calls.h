// Calls made by compiled game code: builtins by their index in the builtin table, and method
// values (or function indices) held in values. Both leave the result undefined before the callee
// runs, and restore what they changed on return and on unwinding. Main thread only.
#pragma once

#include "core/builtins/builtin_arguments.h"
#include "core/builtins/builtin_function_table.h"
#include "core/values/value_copy.h"

#include <cstdint>

class CScriptRef;
class KWObjectBase;

void ReportInvalidFunction(int32_t index);

// Calls builtin number `index` with the argc values at `args`, the caller's own copies, which the
// builtin may change. The result is released and made undefined first, and the builtin is named
// in CurrentBuiltinName while it runs. An index outside the table is reported as an invalid
// function. Inline, because compiled code calls builtins in its innermost loops.
inline void CallBuiltinWithArguments(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t index,
                                     int32_t argc, RValue* args)
{
    if (static_cast<uint32_t>(index) >= static_cast<uint32_t>(Function_Count())) return ReportInvalidFunction(index);
    RValueRelease(result);
    *result = RValue{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined};
    const BuiltinFunctionEntry& entry = BuiltinFunctions.entries[index];
    BuiltinNameScope name(entry.name);
    Builtin_Call(entry, *result, self, other, argc, args);
}

// A new unbound method of builtin number n or of script n (100000 + index): the work of the
// `method` builtin for function ids. Null when n names neither.
CScriptRef* MethodOfFunction(int32_t n);

// Copies the argc values argv points to bytewise into one contiguous array and calls builtin
// number `index` with it through CallBuiltinWithArguments.
void CallBuiltinByIndex(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t argc, int32_t index,
                        RValue** argv);

// Calls a method value, or a number naming a builtin or a script (100000 + n). The method's bound
// self, when it has one, is the callee's self.
void CallMethod(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t argc, const RValue* method,
                RValue** argv);
