/*
 * Resolves a script id, calls its compiled function if it has one, then uses up the caller's
 * argument values.
 */
#include "core/code/script_run.h"

#include "core/code/script.h"
#include "core/values/value_copy.h"

#include <vector>

uint8_t Script_Run(int32_t id, KWObjectBase* self, KWObjectBase* other, int32_t argc, RValue* result, RValue* args)
{
    // 100003 and 3 both reach script index 3.
    CScript* script = Script_Get(id >= ScriptIdBase ? id - ScriptIdBase : id);
    if (script == nullptr) return 0;
    if (script->compiledEntry != nullptr && script->compiledEntry->function != nullptr) {
        std::vector<RValue*> pointers;
        for (int32_t i = 0; i < argc; ++i) pointers.push_back(&args[i]);
        script->compiledEntry->function(self, other, result, argc, pointers.data());
    }
    // Reached even when no function ran, but not for an unknown id, whose arguments stay intact.
    for (int32_t i = 0; i < argc; ++i) {
        RValueFree(&args[i]);
        args[i] = RValue{};
        args[i].kind = ValueKind_Undefined;
    }
    return 1;
}
