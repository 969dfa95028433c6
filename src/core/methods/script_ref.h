// CScriptRef: a method value (object kind 3): a bytecode script, a builtin or a compiled function,
// with an optional bound self and scope, chained to the shared "[[Method]]" prototype. Its scope,
// bound self and static-variables struct are marked with it. Main thread only, but for the
// collector thread's free of a dead method.
#pragma once

#include "core/builtins/builtin_function_table.h"
#include "core/methods/compiled_function.h"
#include "core/objects/kw_object_base.h"
#include "core/values/value.h"

class CScript;
class CScriptRef;

using InstanceOfHook = int32_t (*)(KWObjectBase* function, const RValue* value);
using ConstructHook = void (*)(RValue* result, KWObjectBase* self, KWObjectBase* other, int32_t argc, RValue* args);

class CScriptRef : public KWObjectBase {
public:
    CScriptRef();
    ~CScriptRef() override;

    bool Mark(uint32_t* bitmap, int32_t bitCount) override;
    void Free(bool keepMap) override;
    void FreeOnThread(bool keepMap, DeferralList* list) override;

    CScript* script = nullptr;
    BuiltinFn nativeFunction = nullptr;
    int32_t nativeArgumentCount = 0;  // a table builtin's registered count, so shorter calls are padded
    CompiledFn compiledFunction = nullptr;
    RValue scope{.i64 = 0, .flags = 0, .kind = ValueKind_Unset};
    RValue boundSelf{.i64 = 0, .flags = 0, .kind = ValueKind_Unset};
    KWObjectBase* prototypeObject = nullptr;  // the script's statics, which `new` chains to
    InstanceOfHook instanceOfHook = nullptr;
    ConstructHook constructHook = nullptr;
    const char* name = nullptr;  // not owned
};

// Runs the method's builtin as a call by its table entry would, padded to its registered count.
inline void Method_CallNative(const CScriptRef* method, RValue& result, KWObjectBase* self, KWObjectBase* other,
                              int32_t argc, RValue* args)
{
    const BuiltinFunctionEntry entry{nullptr, method->nativeFunction, method->nativeArgumentCount};
    Builtin_Call(entry, result, self, other, argc, args);
}

// "function", then " " and the method's name when it has one.
void Method_ToText(RValue* result, const CScriptRef* method);
