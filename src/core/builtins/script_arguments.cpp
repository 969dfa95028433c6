/*
 * Backs the argument builtin variables with the array of whichever script is running. Numbered and
 * indexed accessors meet in GetArgument and SetArgument, which fetch the cell through
 * ScriptArguments_Get on every access, so nothing is held over from one run to the next. Only
 * argument_relative bypasses that array and works on the ArgumentRelative flag.
 */
#include "core/builtins/script_arguments.h"

#include "core/arrays/array_value.h"
#include "core/builtins/builtin_variable_table.h"
#include "core/runtime/runner_state.h"
#include "core/values/value_conversion.h"

#include <string>
#include <utility>

ScriptArgumentState ScriptArguments;
int32_t ArgumentBuiltinFirstId = -1;

namespace {

bool GetRelative(CInstance*, int32_t, RValue* result)
{
    *result = RValue{.real = ArgumentRelative ? 1.0 : 0.0, .flags = 0, .kind = ValueKind_Bool};
    return true;
}

bool SetRelative(CInstance*, int32_t, RValue* value)
{
    ArgumentRelative = RValueToBool(value);
    return true;
}

// Past the count an argument reads as undefined, and a write fails.
bool GetArgument(int32_t argument, int32_t arrayIndex, RValue* result)
{
    RValue* cell = ScriptArguments_Get(argument);
    if (!cell) {
        *result = RValue{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined};
        return true;
    }
    return Array_GetValue(result, cell, nullptr, arrayIndex, false, false);
}

bool SetArgument(int32_t argument, int32_t arrayIndex, RValue* value)
{
    RValue* cell = ScriptArguments_Get(argument);
    if (!cell) return false;
    Array_SetValue(cell, value, nullptr, arrayIndex);
    return true;
}

// An accessor receives neither its id nor its name, so each numbered variable gets its own
// instantiation with the argument number fixed in it.
template <int32_t N>
bool GetNumbered(CInstance*, int32_t arrayIndex, RValue* result) { return GetArgument(N, arrayIndex, result); }
template <int32_t N>
bool SetNumbered(CInstance*, int32_t arrayIndex, RValue* value) { return SetArgument(N, arrayIndex, value); }

// `argument[i]` names argument i.
bool GetIndexed(CInstance*, int32_t arrayIndex, RValue* result) { return GetArgument(arrayIndex, ArrayIndex_None, result); }
bool SetIndexed(CInstance*, int32_t arrayIndex, RValue* value) { return SetArgument(arrayIndex, ArrayIndex_None, value); }

template <int32_t... N>
void RegisterNumbered(std::integer_sequence<int32_t, N...>)
{
    (Variable_RegisterBuiltin(("argument" + std::to_string(N)).c_str(), GetNumbered<N>, SetNumbered<N>), ...);
}

}  // namespace

void ScriptArguments_RegisterBuiltins()
{
    // Read before anything is registered, so it equals the id argument_relative is about to take:
    // with 40 entries present, that is 40, argument is 41 and argument3 is 45.
    ArgumentBuiltinFirstId = BuiltinVariables.count;
    Variable_RegisterBuiltin("argument_relative", GetRelative, SetRelative);
    Variable_RegisterBuiltin("argument", GetIndexed, SetIndexed);
    RegisterNumbered(std::make_integer_sequence<int32_t, 16>{});
}

RValue* ScriptArguments_Get(int32_t index)
{
    // With a count of 2, indices 0 and 1 pass and 2 gives null. The pointer leads into the run's
    // own array, so a write through it changes the argument itself.
    if (index < 0 || index >= ScriptArguments.count || !ScriptArguments.values) return nullptr;
    return &ScriptArguments.values[index];
}
