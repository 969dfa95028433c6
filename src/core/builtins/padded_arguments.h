// A builtin that reads a fixed number of arguments is registered through WithArguments: a shorter
// call reads real 0 for each missing argument, where Builtin_Call alone would give undefined
// values, and a builtin registered with a variable count (-1), which Builtin_Call never pads, does
// not read past the caller's array. The builtin still sees the true argc.
#pragma once

#include "core/builtins/builtin_function_table.h"

template <int Count, BuiltinFn Function>
void WithArguments(RValue& result, KWObjectBase* self, KWObjectBase* other, int argc, RValue* args)
{
    if (argc >= Count) return Function(result, self, other, argc, args);
    RValue padded[Count];
    for (int i = 0; i < Count; ++i) padded[i] = i < argc ? args[i] : RValue_Real(0);
    Function(result, self, other, argc, padded);
}
