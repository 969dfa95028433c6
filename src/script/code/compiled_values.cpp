/*
 * Creates the structs, method objects and static-variable objects that compiled code and the
 * builtins work with. A script's statics hang on the script itself and are made on first request;
 * MakeMethod and Script_GetStatics both fetch them through StaticsOf, so a method and a lookup by
 * id meet the same object. Two maps shorten the way there, one from function to script and one
 * from script index to statics. Both are set up on first use and emptied by CompiledValues_Forget.
 */
#include "script/code/compiled_values.h"

#include "core/collections/robin_hood_map.h"
#include "core/gc/garbage_collector.h"
#include "core/methods/method_call.h"
#include "core/methods/script_ref.h"
#include "core/objects/kw_object_base.h"
#include "core/objects/object_prototypes.h"
#include "core/values/value_copy.h"
#include "script/code/game_link.h"

namespace {

constexpr int32_t MapCapacity = 8;
constexpr int32_t ConstructorCodeBit = INT32_MIN;

IntHashMap<KWObjectBase*> staticsByIndex;
PtrHashMap<const void*, CScript*> scriptsByFunction;

RValue ObjectValue(KWObjectBase* object) { return RValue{.object = object, .flags = 0, .kind = ValueKind_Object}; }

// Filled on a miss by the first script whose compiled function is this one.
CScript* ScriptOfFunction(CompiledFn function)
{
    const void* key = reinterpret_cast<const void*>(function);
    if (scriptsByFunction.entries == nullptr) scriptsByFunction.Init(MapCapacity);
    if (const auto* found = scriptsByFunction.Find(key)) return found->value;
    CScript* script = Script_FindByFunction(function);
    // A miss is not stored, so a function that gains a script later is still found then.
    if (script) scriptsByFunction.Insert(key, script);
    return script;
}

KWObjectBase* StaticsOf(CScript* script)
{
    if (script->statics == nullptr) script->statics = Statics_Create();
    return script->statics;
}

}  // namespace

KWObjectBase* RValueInitNewStruct(RValue* value)
{
    KWObjectBase* object =
        KWObjectBase::Allocate(GameLink_InstanceSlotCount(), ValueKind_Unset, ObjectKind_Struct, false);
    *value = ObjectValue(object);
    return object;
}

KWObjectBase* RValueInitNewMethod(RValue* value)
{
    CScriptRef* method = new CScriptRef();
    method->slotCount = GameLink_InstanceSlotCount();
    *value = ObjectValue(method);
    return method;
}

void MakeMethod(RValue* value, CompiledFn function, KWObjectBase* boundSelf)
{
    CScriptRef* method = static_cast<CScriptRef*>(RValueInitNewMethod(value));
    if (boundSelf) {
        method->boundSelf = ObjectValue(boundSelf);
        GcWriteBarrier(method, boundSelf);
    }
    method->compiledFunction = function;
    CScript* script = ScriptOfFunction(function);
    // A function that belongs to no script still gives a callable method, but without statics as
    // its prototype.
    if (script == nullptr) return;
    if (script->codeIndex & ConstructorCodeBit) method->objectFlags |= ObjectFlag_Constructor;
    method->prototypeObject = StaticsOf(script);
    method->prototypeObject->className = script->name;
    GcWriteBarrier(method, method->prototypeObject);
}

KWObjectBase* Locals_Create(int32_t count)
{
    // A negative count makes a struct without slots; cast to unsigned as it is, -1 would ask for
    // 4294967295.
    KWObjectBase* locals =
        KWObjectBase::Allocate(static_cast<uint32_t>(count < 0 ? 0 : count), ValueKind_Unset, ObjectKind_Struct, true);
    locals->className = "Locals";
    return locals;
}

KWObjectBase* Statics_Create()
{
    RValue value;
    KWObjectBase* statics = RValueInitNewStruct(&value);
    statics->objectFlags |= ObjectFlag_Extensible;
    statics->className = "[[Method]]";
    statics->getOwnPropertyHook = DefaultGetOwnProperty;
    // Rooted before toString is made, so the new object is already held if that allocation starts
    // a collection.
    GcAddRoot(statics);
    KWObjectBase::AddObjectMember(statics, "toString", JS_CreateNativeFunction(F_StructToText, 0), MemberFlags_Hidden);
    return statics;
}

KWObjectBase* Script_GetStatics(int32_t id)
{
    if (id < ScriptIdBase) return nullptr;
    // Id 100003 gives index 3. An index without a script returns null below and is not cached.
    const int32_t index = id - ScriptIdBase;
    if (staticsByIndex.entries == nullptr) staticsByIndex.Init(MapCapacity);
    if (const auto* found = staticsByIndex.Find(index)) return found->value;
    CScript* script = Script_Get(index);
    if (script == nullptr) return nullptr;
    KWObjectBase* statics = StaticsOf(script);
    staticsByIndex.Insert(index, statics);
    return statics;
}

void CompiledValues_Forget()
{
    staticsByIndex.Free();
    scriptsByFunction.Free();
}

void RValueDelete(RValue* variable, RValue* result)
{
    // Undefined is written before the result is freed, so passing one value as both releases it
    // once.
    RValueFree(variable);
    *variable = RValue{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined};
    RValueFree(result);
    *result = RValue{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined};
}
