#include "script/code/compiled_calls.h"

#include "core/builtins/builtin_arguments.h"
#include "core/builtins/builtin_function_table.h"
#include "core/errors/script_error.h"
#include "core/methods/method_call.h"
#include "core/methods/script_ref.h"
#include "core/values/value_conversion.h"
#include "core/values/value_copy.h"
#include "script/code/compiled_values.h"
#include "script/code/script.h"
#include "stdlib/calls/script_callback.h"

#include <vector>

namespace {

constexpr int32_t InlineArgumentCount = 16;

void SetUndefined(RValue* value)
{
    RValueRelease(value);
    *value = RValue{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined};
}

bool IsNumberLike(const RValue* value)
{
    switch (RValueKind(value)) {
    case ValueKind_Number:
    case ValueKind_Int32:
    case ValueKind_Int64:
    case ValueKind_Bool: return true;
    default: return false;
    }
}

// The unbound method of a builtin or script id; null when the id names neither.
CScriptRef* NewMethod()
{
    RValue value;
    return static_cast<CScriptRef*>(RValueInitNewMethod(&value));
}

// Copies with reference counting into one contiguous array for a callee that takes one.
[[gnu::noinline]] void CallWithContiguousArguments(KWObjectBase* self, KWObjectBase* other, RValue* result, CScriptRef* method,
                                 int32_t argc, RValue** argv)
{
    argc = argc < 0 ? 0 : argc;
    std::vector<RValue> arguments(static_cast<size_t>(argc));
    for (int32_t i = 0; i < argc; ++i) {
        arguments[i] = RValue{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined};
        RValueSet(&arguments[i], argv[i]);
    }
    struct Release {
        std::vector<RValue>& values;
        ~Release()
        {
            for (RValue& value : values) RValueFree(&value);
        }
    } release{arguments};
    CallMethodObject(self, other, result, method, argc, arguments.data());
}

}  // namespace

void ReportInvalidFunction(int32_t index)
{
    ScriptError("attempting to call invalid function with script index %d", index);
}

void CompiledBuiltin_Bind(LinkRecord* record)
{
    if (static_cast<uint32_t>(record->id) >= static_cast<uint32_t>(Function_Count())) return;
    record->builtin = &BuiltinFunctions.entries[record->id];
    record->builtinLayout = BuiltinFunctions.layout;
}

void CallBuiltinUnbound(KWObjectBase* self, KWObjectBase* other, RValue* result, const LinkRecord& record,
                        int32_t argc, RValue* args)
{
    CallBuiltinWithArguments(self, other, result, record.id, argc, args);
}

CScriptRef* MethodOfFunction(int32_t n)
{
    if (n >= 0 && n < Function_Count()) {
        CScriptRef* method = NewMethod();
        const BuiltinFunctionEntry& entry = BuiltinFunctions.entries[n];
        method->nativeFunction = entry.function;
        method->nativeArgumentCount = entry.argumentCount;
        method->name = entry.name;
        return method;
    }
    CScript* script = n >= ScriptIdBase ? Script_Get(n - ScriptIdBase) : nullptr;
    if (script == nullptr) return nullptr;
    CScriptRef* method = NewMethod();
    method->script = script;
    method->name = script->name;
    if (script->compiledEntry) method->compiledFunction = script->compiledEntry->function;
    return method;
}

void CallBuiltinByIndex(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t argc, int32_t index,
                        RValue** argv)
{
    argc = argc < 0 ? 0 : argc;
    if (argc <= InlineArgumentCount) {
        RValue arguments[InlineArgumentCount];
        for (int32_t i = 0; i < argc; ++i) RValueCopyWords(&arguments[i], argv[i]);
        return CallBuiltinWithArguments(self, other, result, index, argc, arguments);
    }
    std::vector<RValue> arguments(static_cast<size_t>(argc));
    for (int32_t i = 0; i < argc; ++i) RValueCopyWords(&arguments[i], argv[i]);
    CallBuiltinWithArguments(self, other, result, index, argc, arguments.data());
}

namespace {

// The result is made undefined first; a compiled callee is called directly with its bound self.
// Always inline, so that a method value's call reaches a compiled callee with no call between.
[[gnu::always_inline]] inline void CallCallee(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t argc, CScriptRef* callee,
                RValue** argv)
{
    SetUndefined(result);
    if (callee->compiledFunction) {
        if (RValueKind(&callee->boundSelf) == ValueKind_Object && callee->boundSelf.object)
            self = callee->boundSelf.object;
        callee->compiledFunction(self, other, result, argc, argv);
        return;
    }
    CallWithContiguousArguments(self, other, result, callee, argc, argv);
}

// CallMethod of a value that is not a method object: a number names a builtin or script, anything
// else is reported. Apart, so that calling a method object saves no registers for it.
[[gnu::noinline]] void CallOtherValue(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t argc,
                                      const RValue* method, RValue** argv)
{
    if (!IsNumberLike(method)) return ScriptError("argument is not a method, unable to call");
    const int32_t n = RValueToInt32(method);
    CScriptRef* callee = MethodOfFunction(n);
    if (callee == nullptr) return ReportInvalidFunction(n);
    CallCallee(self, other, result, argc, callee, argv);
}

}  // namespace

void CallMethod(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t argc, const RValue* method,
                RValue** argv)
{
    if (RValueKind(method) != ValueKind_Object || !method->object || !method->object->IsMethod())
        return CallOtherValue(self, other, result, argc, method, argv);
    CallCallee(self, other, result, argc, static_cast<CScriptRef*>(method->object), argv);
}

namespace {

// The standard library's builtins call their callbacks through the code layer's call.
[[maybe_unused]] const bool CallbackCallInstalled = (ScriptCallback_Install(CallMethod), true);

}  // namespace
