// The objects compiled code makes: new structs and method values, method values of compiled
// functions, the local-variable structs of VM frames, and the static-variable object of each
// function, created on first use and kept as a collector root for the life of the process.
// Main thread only.
#pragma once

#include "core/values/value.h"
#include "script/code/script.h"

#include <cstdint>

class KWObjectBase;

// value := a new struct (object kind 0) with the game link's instance slot count; returns it.
KWObjectBase* RValueInitNewStruct(RValue* value);

// value := a new, empty method object with the same slot count; returns it.
KWObjectBase* RValueInitNewMethod(RValue* value);

// value := a new method calling the compiled function, bound to boundSelf when it is given. A
// method of a script shares the script's static object (named after the script) and is a
// constructor when the script's code index carries the top bit.
void MakeMethod(RValue* value, CompiledFn function, KWObjectBase* boundSelf);

// `delete` of a variable of compiled code: the variable's own value is released and it becomes
// undefined, as is the result. (The "@@delete@@" builtin consumes a value handed over to it; the
// arguments compiled code passes to builtins stay the caller's.)
void RValueDelete(RValue* variable, RValue* result);

// A struct of `count` slots named "Locals", without member map.
KWObjectBase* Locals_Create(int32_t count);

// A new static-variable object: a root struct "[[Method]]" without prototype whose "toString"
// renders it.
KWObjectBase* Statics_Create();

// The static-variable object of the function with that id (100000 + script index); null for
// ids below 100000 and for indices that name no script.
KWObjectBase* Script_GetStatics(int32_t id);

// Forgets the cached static objects and the function-to-script map; `Script_Free` calls it, so the
// next game of the restart loop makes its own (the objects themselves go with the collector's roots).
void CompiledValues_Forget();
