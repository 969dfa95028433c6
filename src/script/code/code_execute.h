// Running a code object with a self and an other, for the code that is not an object's event:
// room creation code, instance creation codes and global initialisation. A compiled code object
// calls its function of the game link, bytecode runs on the VM and a constant is copied into the
// result. An error of the code is reported by the run itself, so the answer is always true.
// Main thread only.
#pragma once

#include "core/values/value.h"
#include "core/values/value_copy.h"
#include "script/code/script.h"

#include <cstdint>

class CCode;
class KWObjectBase;

// Nothing runs while "-oldexec" has switched code-object execution off. `result`, when given,
// receives a constant's value.
bool Code_Execute(CCode* code, KWObjectBase* self, KWObjectBase* other, RValue* result = nullptr);

// Calls a compiled function of the game link as an event or creation code: no arguments, and a
// scratch result that the caller never sees. Inline, because every event of a compiled game runs
// through it.
inline void CompiledCode_Run(const LinkFunctionEntry* entry, KWObjectBase* self, KWObjectBase* other)
{
    if (!entry->function) return;
    RValue scratch{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined};
    entry->function(self, other, &scratch, 0, nullptr);
    RValueFree(&scratch);
}
