// What method calls and script exceptions need of the bytecode VM, which script/vm provides.
#pragma once

#include "core/values/value.h"

#include <cstdint>

class CScriptRef;
class KWObjectBase;

// Runs the bytecode of a method's script with self, other and the arguments; its result goes to
// out. Returns 0, or 2 when a script exception propagates inside the run.
int32_t VM_Exec(KWObjectBase* self, KWObjectBase* other, RValue* out, CScriptRef* method, int32_t argc, RValue* args);

// Whether some VM run on the native stack has a try that can take a script exception.
bool VM_HasActiveTryBlock();
