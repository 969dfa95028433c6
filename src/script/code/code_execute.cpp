/*
 * Picks one way to run a code object, trying constant, compiled entry and bytecode in that order,
 * and answers true on each path.
 */
#include "script/code/code_execute.h"

#include "core/errors/script_error.h"
#include "core/runtime/startup_settings.h"
#include "script/code/code.h"
#include "script/vm/vm_run.h"

namespace {

constexpr int32_t ConstantKind = 3;

}  // namespace

bool Code_Execute(CCode* code, KWObjectBase* self, KWObjectBase* other, RValue* result)
{
    if (!code || !Startup.codeObjectExecution) return true;
    // Cleared past the guard, so a null code object or switched-off execution leaves the pending
    // flag as it was.
    ScriptErrors.pending = false;
    if (code->kind == ConstantKind) {
        if (result) RValueAssign(result, &code->constantValue);
        return true;
    }
    if (code->compiledEntry) {
        CompiledCode_Run(code->compiledEntry, self, other);
        return true;
    }
    if (!code->code || code->code->size == 0) return true;
    VM_Exec(code, self, other, nullptr, nullptr, 0, nullptr);
    return true;
}
