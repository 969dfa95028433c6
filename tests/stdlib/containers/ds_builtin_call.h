// Calling a ds builtin as compiled code does: found by name, then called by index with the
// argument values borrowed bytewise. Results hand back what the builtin left.
#pragma once

#include "script/code/compiled_calls.h"
#include "script/code/function_lookup.h"
#include "stdlib/containers/ds_builtins.h"

#include "ds_test_support.h"

#include <initializer_list>
#include <vector>

inline void Ds_RegisterOnce()
{
    int32_t index;
    if (!Function_Find("ds_exists", &index)) Ds_RegisterBuiltins();
}

inline RValue CallDs(const char* name, std::initializer_list<RValue> arguments)
{
    int32_t index = -1;
    EXPECT_TRUE(Function_Find(name, &index)) << name;
    std::vector<RValue> values(arguments);
    std::vector<RValue*> pointers;
    for (RValue& value : values) pointers.push_back(&value);
    RValue result = Undef();
    CallBuiltinByIndex(nullptr, nullptr, &result, int32_t(values.size()), index, pointers.data());
    return result;
}

// A called builtin's result that releases itself.
struct Called {
    RValue value;
    Called(const char* name, std::initializer_list<RValue> arguments) : value(CallDs(name, arguments)) {}
    ~Called() { RValueFree(&value); }
    const RValue* get() const { return &value; }
    Called(const Called&) = delete;
    Called& operator=(const Called&) = delete;
};

