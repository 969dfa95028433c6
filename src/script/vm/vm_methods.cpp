// The VM's side of method calls: a method whose script is bytecode runs as a run of its own.
#include "core/methods/vm.h"

#include "core/errors/script_exception.h"
#include "core/methods/method_call.h"
#include "core/methods/script_ref.h"
#include "script/code/script.h"
#include "script/vm/vm_run.h"

int32_t VM_Exec(KWObjectBase* self, KWObjectBase* other, RValue* out, CScriptRef* method, int32_t argc, RValue* args)
{
    CScript* script = method ? method->script : nullptr;
    if (!script || !script->code) return CallStatus_Done;
    VM_Exec(script->code, self, other, out, nullptr, argc, args);
    return ScriptExceptions.propagating ? CallStatus_Propagating : CallStatus_Done;
}
