/*
 * Keeps a single function pointer and forwards script calls through it; while it is null, a call
 * leaves the result untouched.
 */
#include "stdlib/calls/script_callback.h"

namespace {

ScriptCallbackFn installed = nullptr;

}  // namespace

void ScriptCallback_Install(ScriptCallbackFn call) { installed = call; }

void ScriptCallback_Call(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t argc, const RValue* method,
                         RValue** argv)
{
    if (installed != nullptr) installed(self, other, result, argc, method, argv);
}
