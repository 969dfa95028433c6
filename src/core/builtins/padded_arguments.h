// Calls do not test a builtin's registered count, so a builtin that reads a fixed number of
// arguments is registered through WithArguments: a shorter call reads real 0 for each missing
// argument instead of reading past the caller's array. The builtin still sees the true argc.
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
