// Graphics builtins called as scripts call them: the 3D module registered once per process into an
// empty table (a game loaded by an earlier test registers every builtin), first as an old-runtime
// game registers it, then as a new-runtime game does (lookups find the first entry of a name), then
// the vertex-buffer and shader builtins; and a call through the builtin table that keeps what the
// error console printed.
#pragma once

#include "core/builtins/builtin_function_table.h"
#include "core/data_image/game_header.h"
#include "error_capture.h"
#include "gfx/state/builtin_values.h"
#include "gfx/state/graphics3d_register.h"
#include "gfx/state/shader_builtins.h"
#include "gfx/state/vertex_buffer_builtins.h"
#include "script/code/function_lookup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

inline void RegisterModules()
{
    static bool registered = false;
    if (registered) return;
    registered = true;
    Function_FreeTable();
    NewRuntime = false;
    Graphics3D_Register();
    NewRuntime = true;
    Graphics3D_Register();
    NewRuntime = false;
    VertexBuffer_Register();
    Shader_Register();
}

inline RValue Undefined()
{
    RValue value;
    value.i64 = 0;
    value.flags = 0;
    value.kind = ValueKind_Undefined;
    return value;
}

inline RValue Array(const std::vector<float>& values)
{
    RValue value = Undefined();
    BuiltinResult_RealArray(value, values.data(), int32_t(values.size()));
    return value;
}

inline std::vector<double> Doubles(const RValue& value)
{
    std::vector<double> numbers;
    if (RValueKind(&value) != ValueKind_Array) return numbers;
    for (int32_t i = 0; i < value.array->length; ++i) numbers.push_back(value.array->elements[i].real);
    return numbers;
}

inline std::vector<float> Numbers(const RValue& value)
{
    std::vector<double> doubles = Doubles(value);
    return std::vector<float>(doubles.begin(), doubles.end());
}

struct Call {
    RValue result;
    std::string console;
};

inline Call Builtin(const char* name, std::vector<RValue> args)
{
    RegisterModules();
    int32_t id = -1;
    EXPECT_TRUE(Function_Find(name, &id)) << name;
    const char* found = nullptr;
    BuiltinFn function = nullptr;
    int32_t count = 0;
    Function_GetEntry(id, &found, &function, &count);
    Call call = {Undefined(), ""};
    call.console = ErrorsOf([&] { function(call.result, nullptr, nullptr, int(args.size()), args.data()); });
    return call;
}
