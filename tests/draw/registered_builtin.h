// Builtins called by name as scripts call them, for the tests of the draw modules: the entry the
// table holds for a name, and a call with the arguments given and an undefined result to start.
#pragma once

#include "core/builtins/builtin_function_table.h"
#include "script/code/function_lookup.h"

#include <gtest/gtest.h>

#include <vector>

// The function registered under `name` (null when none) and its registered argument count.
inline BuiltinFn RegisteredBuiltin(const char* name, int32_t* count)
{
    int32_t id = -1;
    EXPECT_TRUE(Function_Find(name, &id)) << name;
    const char* found = nullptr;
    BuiltinFn function = nullptr;
    *count = 0;
    Function_GetEntry(id, &found, &function, count);
    return function;
}

inline RValue CallBuiltinFunction(BuiltinFn function, std::vector<RValue>& args)
{
    RValue result = RValue_Real(0.0);
    result.kind = ValueKind_Undefined;
    function(result, nullptr, nullptr, int(args.size()), args.data());
    return result;
}
