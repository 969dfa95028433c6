#include "core/methods/method_call.h"

#include "core/consoles/console.h"
#include "core/errors/script_error.h"
#include "core/errors/script_exception.h"
#include "core/gc/garbage_collector.h"
#include "core/methods/compiled_frame.h"
#include "core/methods/script_ref.h"
#include "core/objects/kw_object_base.h"
#include "core/objects/variable_names.h"
#include "core/values/value_copy.h"

#include <vector>

namespace {

constexpr uint32_t kConfigurable = 2;

}  // namespace

bool JS_IsCallable(const RValue* value)
{
    switch (RValueKind(value)) {
    case ValueKind_Object: return value->object && value->object->IsMethod();
    case ValueKind_Number:
    case ValueKind_String:
    case ValueKind_Undefined:
    case ValueKind_Int32:
    case ValueKind_Int64:
    case ValueKind_Null:
    case ValueKind_Bool:
    case ValueKind_Ref:
    case ValueKind_Unset: return false;
    default:
        ScriptError("unhandled type for JS_IsCallable %d", RValueKind(value));
        return false;
    }
}

int32_t CallMethodObject(KWObjectBase* self, KWObjectBase* other, RValue* out, KWObjectBase* method, int32_t argc,
                         RValue* args)
{
    CScriptRef* callee = static_cast<CScriptRef*>(method);
    if (RValueKind(&callee->boundSelf) == ValueKind_Object && callee->boundSelf.object)
        self = callee->boundSelf.object;
    if (callee->nativeFunction) {
        GcOwnerScope owner(self);
        callee->nativeFunction(*out, self, other, argc, args);
    } else if (callee->compiledFunction) {
        std::vector<RValue*> pointers(static_cast<size_t>(argc));
        for (int32_t i = 0; i < argc; ++i) pointers[i] = &args[i];
        GcOwnerScope owner(self);
        callee->compiledFunction(self, other, out, argc, pointers.data());
    }
    return 0;
}

bool CallMethodGuarded(KWObjectBase* self, RValue* out, KWObjectBase* method)
{
    const ScriptStateAtTry state;
    try {
        CallMethodObject(self, self, out, method, 0, nullptr);
        return true;
    } catch (KWVSLException& exception) {
        state.Restore();
        RValueFree(&exception.value);
        ErrorConsolePrintf("ERROR!!! :: %s\n", "an exception thrown by a dispose method was dropped");
        return false;
    }
}

CScriptRef* JS_CreateNativeFunction(BuiltinFn function, int32_t argc)
{
    CScriptRef* method = new CScriptRef();
    InstallDefaultPropertyHooks(method);
    method->className = "Function";
    method->nativeFunction = function;
    KWObjectBase::AddRealMember(method, "length", argc, 0);
    return method;
}

void InstallDefaultPropertyHooks(KWObjectBase* object)
{
    object->objectFlags |= ObjectFlag_Extensible;
    object->getOwnPropertyHook = DefaultGetOwnProperty;
    object->deletePropertyHook = DefaultDeleteProperty;
    object->defineOwnPropertyHook = DefaultDefineOwnProperty;
}

void DefaultGetOwnProperty(KWObjectBase* object, RValue* out, const char* name)
{
    RValueSetUnset(out);
    if (!object->memberMap) return;
    if (const RValue* cell = object->FindMapMember(VarName_FindOrAdd(name))) *out = *cell;
}

void DefaultDeleteProperty(KWObjectBase* object, RValue* out, const char* name, bool strict)
{
    out->flags = 0;
    out->kind = ValueKind_Bool;
    out->real = 1;
    int32_t id = VarName_Find(name);
    RValue* cell = id < 0 ? nullptr : object->FindMapMember(id);
    if (!cell || cell->kind == ValueKind_Unset) return;
    if (!(cell->flags & kConfigurable)) {
        if (strict) ScriptError("Trying to delete a non-configurable variable in a strict mode script.");
        out->real = 0;
        return;
    }
    RValueRelease(cell);
    RValueSetUnset(cell);
}

int DefaultDefineOwnProperty(KWObjectBase* object, const char* name, const RValue* value, bool throwFlag)
{
    int32_t id = VarName_FindOrAdd(name);
    RValue* cell = object->FindMapMember(id);
    if (!cell && !object->IsExtensible()) return throwFlag ? 2 : 0;
    if (!cell) cell = object->GetOrAddMember(id);
    GcOwnerScope owner(object);
    RValueAssign(cell, value);
    return 1;
}
