// Which values name functions: method values and the ids of builtins and scripts, looked up in
// the builtin and script tables.
#pragma once

#include <cstdint>

class CScriptRef;
struct RValue;

// The function id of the method: 100000 plus a script index, a builtin index, or -1.
int32_t Method_GetFunctionIndex(const CScriptRef* method);

// True for a method value, and for a number-like value naming a builtin or an existing script.
bool Value_IsFunction(const RValue* value);
