// The scripts and instances behind the method builtins of the standard library
// (stdlib/types/method_targets.h), over the script table and the instance iteration.
#include "stdlib/types/method_targets.h"

#include "core/gc/garbage_collector.h"
#include "core/methods/script_ref.h"
#include "core/objects/kw_object_base.h"
#include "script/code/code.h"
#include "script/code/compiled_values.h"
#include "script/code/script.h"
#include "script/instances/instance.h"
#include "script/instances/instance_table.h"
#include "script/instances/object_table.h"

namespace {

// Takes a script id, not a table index; an id below ScriptIdBase gives null.
CScript* ScriptOf(int32_t id) { return id >= ScriptIdBase ? Script_Get(id - ScriptIdBase) : nullptr; }

// The statics a script's methods share: the script's own, else its bytecode's, else a new struct
// named after it; kept in both places.
KWObjectBase* SharedStatics(CScript* script)
{
    KWObjectBase* statics = script->statics;
    if (statics == nullptr && script->code != nullptr) statics = script->code->staticStruct;
    if (statics == nullptr) {
        statics = Statics_Create();
        statics->className = script->name;
    }
    // Written back to both places even if one was already set, so methods made later and the
    // bytecode share a single struct.
    script->statics = statics;
    if (script->code != nullptr) script->code->staticStruct = statics;
    return statics;
}

}  // namespace

int32_t MethodTarget_ScriptOfMethod(const CScriptRef* method)
{
    for (int32_t i = scriptCount; i-- > 0;) {
        const CScript* script = scripts[i];
        if (script == nullptr) continue;
        // The method's pointer is tested first so that a null one cannot match an entry whose
        // function is null.
        const bool compiled = method->compiledFunction && script->compiledEntry &&
                              script->compiledEntry->function == method->compiledFunction;
        if ((method->script && script == method->script) || compiled) return ScriptIdBase + i;
    }
    return -1;
}

int32_t MethodTarget_ScriptOfIndex(int32_t index)
{
    // A number from ScriptIdBase up is already a script id and comes back unchanged if the script
    // exists. A smaller one is taken as a code index: if script 3 holds the bytecode with index 7,
    // then 7 gives ScriptIdBase + 3. A negative number skips the loop and gives -1.
    if (index >= ScriptIdBase) return ScriptOf(index) ? index : -1;
    for (int32_t i = 0; index >= 0 && i < scriptCount; ++i) {
        if (scripts[i] && scripts[i]->code && scripts[i]->code->index == index) return ScriptIdBase + i;
    }
    return -1;
}

const char* MethodTarget_ScriptName(int32_t id)
{
    const CScript* script = ScriptOf(id);
    return script ? script->name : nullptr;
}

void MethodTarget_MakeScriptMethod(RValue* result, int32_t id, KWObjectBase* self)
{
    CScript* script = ScriptOf(id);
    // `result` is left as the caller set it when the id names no script.
    if (script == nullptr) return;
    CScriptRef* method = static_cast<CScriptRef*>(RValueInitNewMethod(result));
    method->className = "method";
    method->name = script->name;
    method->prototypeObject = SharedStatics(script);
    // Reports the reference just stored to the garbage collector; the bound self below needs the
    // same after its own store.
    GcWriteBarrier(method, method->prototypeObject);
    // The sign bit of `codeIndex` serves as the constructor mark, so the field cannot be used as a
    // plain index while it is set.
    if (script->codeIndex & INT32_MIN) method->objectFlags |= ObjectFlag_Constructor;
    // Only one of the two fields is set, with bytecode taking precedence;
    // MethodTarget_ScriptOfMethod later finds the script through whichever it is.
    if (script->code != nullptr)
        method->script = script;
    else if (script->compiledEntry != nullptr)
        method->compiledFunction = script->compiledEntry->function;
    if (self != nullptr) {
        method->boundSelf = RValue{.object = self, .flags = 0, .kind = ValueKind_Object};
        GcWriteBarrier(method, self);
    }
}

KWObjectBase* MethodTarget_FindInstance(KWObjectBase* self, KWObjectBase* other, int32_t id)
{
    return FirstInstanceOf(self, other, id);
}

const char* MethodTarget_InstanceObjectName(const KWObjectBase* instance)
{
    // The cast checks nothing, so the caller must pass a real CInstance and not another kind of
    // object.
    return Object_GetName(static_cast<const CInstance*>(instance)->objectIndex);
}
