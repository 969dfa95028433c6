// Builtins called by name as scripts call them, for the shell's module tests: the call, which
// frees its arguments afterwards, the text a result holds, and a text argument.
#pragma once

#include "core/builtins/builtin_function_table.h"
#include "core/text/shared_text.h"
#include "core/values/value_copy.h"
#include "script/code/function_lookup.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

// The result starts undefined; a name no builtin has fails the test and answers undefined. The
// arguments are released once the call is over, even one that throws.
inline RValue Call(const char* name, std::initializer_list<RValue> arguments = {})
{
    int32_t id = -1;
    EXPECT_TRUE(Function_Find(name, &id)) << name;
    RValue result{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined};
    struct Arguments {
        std::vector<RValue> values;
        ~Arguments()
        {
            for (RValue& value : values) RValueFree(&value);
        }
    } args{arguments};
    if (id >= 0) BuiltinFunctions.entries[id].function(result, nullptr, nullptr, int(args.values.size()), args.values.data());
    return result;
}

// The result's text ("<not text>" for any other kind), the result freed.
inline std::string Text(RValue result)
{
    const std::string text = RValueKind(&result) == ValueKind_String ? RValueStringText(&result) : "<not text>";
    RValueFree(&result);
    return text;
}

inline RValue String(const std::string& text)
{
    RValue value{};
    RValueInitString(&value, text.c_str());
    return value;
}
