/*
 * Finds a method's function id by searching the script or builtin table, and tells from a value's
 * kind and range whether it names a function.
 */
#include "script/code/function_values.h"

#include "core/builtins/builtin_function_table.h"
#include "core/methods/script_ref.h"
#include "script/code/script.h"

int32_t Method_GetFunctionIndex(const CScriptRef* method)
{
    // A method with a script or compiled function is looked up among scripts only; it returns -1
    // rather than going on to the builtins.
    if (method->script || method->compiledFunction) {
        for (int32_t i = Script_Count() - 1; i >= 0; --i) {
            const CScript* script = Script_Get(i);
            if (!script) continue;
            // A script with bytecode is matched by its own address, one without by its compiled
            // function.
            const bool matches = script->code ? script == method->script
                                              : script->compiledEntry &&
                                                    script->compiledEntry->function == method->compiledFunction;
            if (matches) return ScriptIdBase + i;
        }
        return -1;
    }
    for (int32_t i = Function_Count() - 1; i >= 0; --i) {
        const char* name = nullptr;
        BuiltinFn function = nullptr;
        int32_t argumentCount = 0;
        Function_GetEntry(i, &name, &function, &argumentCount);
        if (function == method->nativeFunction) return i;
    }
    return -1;
}

bool Value_IsFunction(const RValue* value)
{
    int64_t n;
    switch (RValueKind(value)) {
    case ValueKind_Object: return value->object && value->object->IsMethod();
    case ValueKind_Number:
    case ValueKind_Bool:
        // Out of every id range, and not representable as an integer: never a function.
        if (!(value->real >= 0 && value->real < 2147483648.0)) return false;
        // The fraction is dropped, so 100002.7 names the same script as 100002.
        n = static_cast<int64_t>(value->real);
        break;
    case ValueKind_Int32: n = value->i32; break;
    case ValueKind_Int64: n = value->i64; break;
    default: return false;
    }
    if (n < 0) return false;
    if (n < Function_Count()) return true;
    // The range is tested in 64 bits before narrowing; otherwise 4294967296 + 100000 would pass as
    // script 0.
    return n >= ScriptIdBase && n < ScriptIdBase + int64_t{Script_Count()} && Script_IndexValid(int32_t(n));
}
