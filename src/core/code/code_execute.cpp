/*
 * Runs a code object on the VM; a null or empty one succeeds without touching the error state.
 */
#include "core/code/code_execute.h"

#include "core/code/code.h"
#include "core/errors/script_error.h"
#include "core/vm/vm_run.h"

bool Code_Execute(CCode* code, KWObjectBase* self, KWObjectBase* other)
{
    if (!code || !code->code || code->code->size == 0) return true;
    // A pending mark left by earlier code must not carry into this run.
    ScriptErrors.pending = false;
    VM_Exec(code, self, other, nullptr, nullptr, 0, nullptr);
    return true;
}
