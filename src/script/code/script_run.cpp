/*
 * Runs one script to its end and cleans up its arguments. The id is turned into a table entry,
 * then bytecode goes to the VM or, failing that, the compiled function is called directly. A
 * failed VM run has the script's name put before the pending error text.
 */
#include "script/code/script_run.h"

#include "core/errors/script_error.h"
#include "core/text/shared_text.h"
#include "core/values/value_copy.h"
#include "script/code/code.h"
#include "script/code/script.h"
#include "script/vm/vm_run.h"

#include <cstdio>
#include <vector>

namespace {

constexpr uint8_t RunFailed = 2;

// The pending error text names the script it came from.
void PrefixPendingText(const CScript* script)
{
    const RValue& pending = ScriptErrors.pendingText;
    const char* text = RValueKind(&pending) == ValueKind_String && RValueStringText(&pending) ? RValueStringText(&pending) : "";
    char message[1024];
    // Built in a local buffer because `text` points into the pending value that is replaced next;
    // longer text is cut at 1023 characters.
    std::snprintf(message, sizeof message, "In script %s:\n%s", script->name ? script->name : "<undefined>", text);
    RValueSetString(&ScriptErrors.pendingText, message);
}

}  // namespace

uint8_t Script_Run(int32_t id, KWObjectBase* self, KWObjectBase* other, int32_t argc, RValue* result, RValue* args)
{
    // Ids 100003 and 3 both select entry 3.
    CScript* script = Script_Get(id >= ScriptIdBase ? id - ScriptIdBase : id);
    if (script == nullptr) return 0;
    uint8_t status = 1;
    if (script->code && script->code->code && script->code->code->size > 0) {
        if (!VM_Exec(script->code, self, other, result, nullptr, argc, args)) {
            PrefixPendingText(script);
            status = RunFailed;
        }
    } else if (script->compiledEntry != nullptr && script->compiledEntry->function != nullptr) {
        std::vector<RValue*> pointers;
        for (int32_t i = 0; i < argc; ++i) pointers.push_back(&args[i]);
        script->compiledEntry->function(self, other, result, argc, pointers.data());
    }
    // Done after a failed run too; an unknown id returned earlier, with the arguments untouched.
    for (int32_t i = 0; i < argc; ++i) {
        RValueFree(&args[i]);
        args[i] = RValue{};
        args[i].kind = ValueKind_Undefined;
    }
    return status;
}
