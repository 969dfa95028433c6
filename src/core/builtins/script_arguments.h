// The arguments of the running script, shared by the VM, Script_Run and the argument builtin
// variables: the array and its count. A run sets them and restores the caller's however it ends.
// Main thread only.
#pragma once

#include "core/values/value.h"

#include <cstdint>

struct ScriptArgumentState {
    RValue* values = nullptr;
    int32_t count = 0;
};

extern ScriptArgumentState ScriptArguments;

// The id of argument_relative, the first of the 18 argument builtin variables (then `argument`,
// then argument0 to argument15); -1 until they are registered.
extern int32_t ArgumentBuiltinFirstId;
constexpr int32_t ArgumentBuiltinCount = 18;

// Registers argument_relative, argument and argument0 to argument15, in that order, in the
// global group of the builtin variables.
void ScriptArguments_RegisterBuiltins();

// Argument `index` of the running script, or null past the count.
RValue* ScriptArguments_Get(int32_t index);
