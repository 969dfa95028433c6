// How the standard library's builtins call script code back (string_foreach and, later, the
// array builtins' callbacks): the code layer, which sits above the library, installs its call of
// a method value or of a number naming a builtin or a script. Main thread only.
#pragma once

#include "core/values/value.h"

#include <cstdint>

class KWObjectBase;

using ScriptCallbackFn = void (*)(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t argc,
                                  const RValue* method, RValue** argv);

void ScriptCallback_Install(ScriptCallbackFn call);

// Calls the method through the installed call; the result is undefined when none is installed.
void ScriptCallback_Call(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t argc, const RValue* method,
                         RValue** argv);
