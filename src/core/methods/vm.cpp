/*
 * Raises a script error for a bytecode run and reports no active try block.
 */
#include "core/methods/vm.h"

#include "core/errors/script_error.h"

int32_t VM_Exec(KWObjectBase*, KWObjectBase*, RValue*, CScriptRef*, int32_t, RValue*)
{
    ScriptError("bytecode cannot run: no VM");
    return 0;
}

bool VM_HasActiveTryBlock() { return false; }
