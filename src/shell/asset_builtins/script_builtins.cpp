// The script builtins: whether a script exists, the name of a script, builtin or method, and
// running a script or builtin by its function id. The callee always gets arguments of its own:
// a script run releases its arguments and a builtin may keep none of the caller's, so the values
// are copied (taking references) into a temporary list that is released after the call.
#include "core/arrays/ref_dynamic_array.h"
#include "core/builtins/builtin_arguments.h"
#include "core/builtins/builtin_function_table.h"
#include "core/errors/script_error.h"
#include "core/methods/method_call.h"
#include "core/methods/script_ref.h"
#include "core/text/shared_text.h"
#include "core/values/value_copy.h"
#include "script/code/script.h"
#include "script/code/script_run.h"
#include "shell/asset_builtins/resource_builtins.h"

#include <algorithm>
#include <vector>

namespace {

constexpr int32_t BuiltinIdLimit = 99999;

bool IsBuiltinId(int32_t id) { return id >= 0 && id <= BuiltinIdLimit && id < Function_Count(); }

std::vector<RValue> CopyArguments(const RValue* values, int32_t count)
{
    std::vector<RValue> copies(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) RValueSet(&copies[size_t(i)], &values[i]);
    return copies;
}

void RunBuiltin(RValue& result, KWObjectBase* self, KWObjectBase* other, int32_t id, std::vector<RValue>& arguments)
{
    const BuiltinFunctionEntry& entry = BuiltinFunctions.entries[id];
    BuiltinNameScope name(entry.name);
    Builtin_Call(entry, result, self, other, int32_t(arguments.size()), arguments.data());
}

// Takes the arguments and releases them whatever runs.
void Execute(RValue& result, KWObjectBase* self, KWObjectBase* other, int32_t id, std::vector<RValue> arguments)
{
    struct Release {
        std::vector<RValue>& values;
        ~Release()
        {
            for (RValue& value : values) RValueFree(&value);
        }
    } release{arguments};
    if (IsBuiltinId(id)) return RunBuiltin(result, self, other, id, arguments);
    if (id < FunctionId_ScriptBase || !Script_IndexValid(id)) return ScriptError("Trying to execute non-existing script.");
    RValueFree(&result);
    result.kind = ValueKind_Undefined;
    Script_Run(id - FunctionId_ScriptBase, self, other, int32_t(arguments.size()), &result, arguments.data());
}

void F_ScriptExists(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    result = RValue_Real(Script_IndexValid(ArgInt32(args, 0)) ? 1 : 0);
}

// A method's name is found once, through the script whose compiled function it calls, and kept.
void MethodName(RValue& result, CScriptRef* method)
{
    if (method->name == nullptr && method->compiledFunction != nullptr) {
        const CScript* script = Script_FindByFunction(method->compiledFunction);
        for (int32_t i = 0; script != nullptr && i < Script_Count(); ++i) {
            if (Script_Get(i) == script) method->name = Script_GetName(i);
        }
    }
    if (method->name != nullptr) RValueSetString(&result, method->name);
}

void F_ScriptGetName(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    if (JS_IsCallable(&args[0])) return MethodName(result, static_cast<CScriptRef*>(args[0].object));
    const int32_t id = ArgInt32(args, 0);
    const char* name = id < 0                          ? "<undefined>"
                       : id >= FunctionId_ScriptBase   ? Script_GetName(id)
                       : id < Function_Count()         ? BuiltinFunctions.entries[id].name
                                                       : "<unknown>";
    RValueSetString(&result, name);
}

void F_ScriptExecute(RValue& result, KWObjectBase* self, KWObjectBase* other, int argc, RValue* args)
{
    if (argc < 1) return ScriptError("script_execute() - wrong number of arguments");
    // The id before the copies: its conversion's script error would strand copies not yet handed
    // to Execute, which alone releases them.
    const int32_t id = ArgInt32(args, 0);
    Execute(result, self, other, id, CopyArguments(args + 1, argc - 1));
}

// The elements from the offset on, at most `count` of them (a negative count gives none); an
// array without element storage holds none.
void F_ScriptExecuteExt(RValue& result, KWObjectBase* self, KWObjectBase* other, int argc, RValue* args)
{
    if (argc < 1) return ScriptError("script_execute_ext() - wrong number of arguments");
    const int32_t id = ArgInt32(args, 0);
    const bool isArray = argc >= 2 && RValueKind(&args[1]) == ValueKind_Array && args[1].array != nullptr;
    const RValue* source = isArray ? args[1].array->elements : nullptr;
    int32_t n = source != nullptr ? args[1].array->length : 0;
    if (argc >= 3) {
        const int32_t offset = ArgInt32(args, 2);
        if (offset < 0 || offset > n) return ScriptError("array base offset %d is out of range 0..%d", offset, n);
        source = source != nullptr ? source + offset : nullptr;
        n -= offset;
    }
    if (argc >= 4) n = std::clamp(ArgInt32(args, 3), 0, n);
    if (!isArray) return ScriptError("script_execute_ext : argument 2 is not an array");
    Execute(result, self, other, id, CopyArguments(source, n));
}

constexpr ResourceBuiltin ScriptRows[] = {
    {"script_exists", F_ScriptExists, 1, false},
    {"script_get_name", F_ScriptGetName, 1, false},
    {"script_execute", F_ScriptExecute, -1, false},
    {"script_execute_ext", F_ScriptExecuteExt, -1, false},
};

}  // namespace

const ResourceRows ScriptBuiltins = ScriptRows;
