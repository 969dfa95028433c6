/*
 * Implements the builtins that stand behind language constructs: new, array and struct literals,
 * throw and try, typeof, instanceof, delete and static inheritance. CompilerHooks_Register enters
 * them in the builtin table by name, and they share one signature of result, self, other and
 * arguments. Construction takes the longest path: F_NewVSLObject makes the struct,
 * ConstructorValue and ScriptConstructor turn the first argument into a method, and that method
 * then fills the struct. F_CopyStatic works on the prototype that construction gave the struct, so
 * it does nothing for a self without one.
 */
#include "script/code/compiler_hooks.h"

#include "core/arrays/array_value.h"
#include "core/arrays/ref_dynamic_array.h"
#include "core/builtins/builtin_arguments.h"
#include "core/builtins/builtin_function_table.h"
#include "core/consoles/console.h"
#include "core/errors/script_error.h"
#include "core/errors/script_exception.h"
#include "core/gc/garbage_collector.h"
#include "core/methods/method_call.h"
#include "core/methods/script_ref.h"
#include "core/objects/global_object.h"
#include "core/objects/kw_object_base.h"
#include "core/objects/variable_names.h"
#include "core/values/value_conversion.h"
#include "core/values/value_copy.h"
#include "script/code/compiled_calls.h"
#include "script/code/compiled_values.h"
#include "script/code/script.h"
#include "script/instances/instance_table.h"
#include "script/vm/vm_run.h"

namespace {

RValue Undefined() { return RValue{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined}; }

// Frees the old result before overwriting it. A null object is allowed and keeps the object kind,
// which is how the answer of F_NullObject differs from the null kind that SetNull writes.
void SetObject(RValue& result, KWObjectBase* object)
{
    RValueFree(&result);
    result = RValue{.object = object, .flags = 0, .kind = ValueKind_Object};
}

void SetNull(RValue& result)
{
    RValueFree(&result);
    result = RValue{.i64 = 0, .flags = 0, .kind = ValueKind_Null};
}

bool IsUnset(const RValue* value) { return RValueKind(value) == ValueKind_Unset; }

bool IsNumberKind(const RValue* value)
{
    switch (RValueKind(value)) {
    case ValueKind_Number:
    case ValueKind_Int32:
    case ValueKind_Int64:
    case ValueKind_Bool: return true;
    default: return false;
    }
}

// Guards the cast: the answer is null for another kind, for an object value holding no object and
// for an object that is not a method. Callers test it before use.
CScriptRef* MethodObject(const RValue* value)
{
    return RValueKind(value) == ValueKind_Object && value->object && value->object->IsMethod()
               ? static_cast<CScriptRef*>(value->object)
               : nullptr;
}

// The function value a script id stands for: the global struct's member named like the script,
// made from the id on first use (a method without self, fixed attributes).
RValue ScriptConstructor(int32_t id)
{
    const int32_t nameId = VarName_Find(Script_GetName(id));
    if (nameId < 0 || !GlobalObject) {
        ThrowReferenceError("Trying to find a constructor which does not exist");
        return Undefined();
    }
    RValue* cell = GlobalObject->FindMember(nameId);
    // An unset cell counts as missing, so the method is made for it too. Once stored, the same
    // method object answers later lookups of this id, which therefore also share the bound self
    // that RebindSelf writes.
    if (!cell || IsUnset(cell)) {
        CScriptRef* method = MethodOfFunction(id);
        cell = GlobalObject->GetOrAddMember(nameId);
        *cell = RValue{.object = method, .flags = 0, .kind = ValueKind_Object};
        // The cell was written directly, so the collector is told here that the global struct now
        // refers to the method.
        GcWriteBarrier(GlobalObject, method);
    }
    return *cell;
}

// Turns the first argument of new into a constructor value. Objects pass through, and a valid
// script id such as 100002 becomes that script's method. Another number, say 12, comes back
// unchanged, and F_NewVSLObject then reports it as not being a function.
RValue ConstructorValue(int32_t argc, RValue* args)
{
    if (argc > 0 && RValueKind(&args[0]) == ValueKind_Object) return args[0];
    if (argc > 0 && IsUnset(&args[0])) {
        ThrowReferenceError("Trying to find a constructor which does not exist");
        return Undefined();
    }
    const int32_t id = argc > 0 ? RValueToInt32(&args[0]) : 0;
    if (id >= FunctionId_ScriptBase && Script_IndexValid(id)) return ScriptConstructor(id);
    return argc > 0 ? args[0] : Undefined();
}

// The method keeps the newest struct as its bound self, whatever kind the bound-self value has.
void RebindSelf(CScriptRef* method, KWObjectBase* made)
{
    method->boundSelf.object = made;
    if (RValueKind(&method->boundSelf) == ValueKind_Object) GcWriteBarrier(method, made);
}

// new: the struct made for a script constructor, which the constructor then fills.
void F_NewVSLObject(RValue& result, KWObjectBase* self, KWObjectBase*, int argc, RValue* args)
{
    RValue made;
    KWObjectBase* object = InitPlainScriptObject(&made);
    // The struct goes into the result before the constructor is looked up, so an error return
    // below still leaves a new, unfilled struct there.
    SetObject(result, object);
    const RValue constructor = ConstructorValue(argc, args);
    CScriptRef* method = MethodObject(&constructor);
    if (!method) return ScriptError("Trying to construct something that isn't a function");
    // For a method from MakeMethod this is the statics object of its script. It is linked before
    // the call, so the constructor can already reach the statics and F_CopyStatic finds a
    // prototype to extend.
    if (method->prototypeObject) {
        object->SetPrototype(method->prototypeObject);
        GcWriteBarrier(object, object->prototype);
    }
    RebindSelf(method, object);
    // Methods that run a compiled function skip this naming; when MakeMethod made them, their
    // statics already carry the script's name.
    if (method->script && !method->compiledFunction && method->script->name) {
        object->className = method->script->name;
        if (object->prototype) object->prototype->className = method->script->name;
    }
    // Written, not reported: a report would end the game, and the struct is still made.
    if (!(method->objectFlags & ObjectFlag_Constructor))
        DebugConsolePrintf("%s\n", "target function for 'new' must be a constructor");
    // Whatever the constructor returns is dropped, since the result already holds the struct. The
    // guard frees the value even when the call unwinds.
    RValue ignored = Undefined();
    struct Release {
        RValue* value;
        ~Release() { RValueFree(value); }
    } release{&ignored};
    // The new struct is passed as self and the creator as other. The constructor itself sits in
    // args[0], so with argc 3 it receives two arguments, starting at args[1].
    CallMethodObject(object, self, &ignored, method, argc > 0 ? argc - 1 : 0, argc > 0 ? args + 1 : nullptr);
}

// An array literal, stored from the last element so that the array is sized once.
void F_NewVSLArray(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    RValueFree(&result);
    result = RValue{.array = Array_Create(), .flags = 0, .kind = ValueKind_Array};
    GcWriteBarrier(GcOwnerTop(), result.array);
    KWObjectBase* const savedOwner = CurrentArrayOwner;
    struct RestoreOwner {
        KWObjectBase* owner;
        ~RestoreOwner() { CurrentArrayOwner = owner; }
    } restore{savedOwner};
    // No owner is set while the elements are stored; the guard puts the previous one back, on
    // unwinding as well.
    CurrentArrayOwner = nullptr;
    // Three elements are stored at 2, 1 and 0. Without arguments the loop does not run and the
    // array stays empty.
    for (int32_t i = argc - 1; i >= 0; --i) Array_SetValueDirect(result.array, &args[i], nullptr, i);
}

void F_This(RValue& result, KWObjectBase* self, KWObjectBase*, int, RValue*) { SetObject(result, self); }

void F_Global(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue*) { SetObject(result, GlobalObject); }

// Try blocks belong to VM runs; compiled code has its own.
void F_TryHook(RValue&, KWObjectBase* self, KWObjectBase* other, int, RValue* args)
{
    VM_TryHook(self, other, ArgInt32(args, 0), ArgInt32(args, 1));
}

void F_TryUnhook(RValue&, KWObjectBase*, KWObjectBase*, int, RValue*) { VM_TryUnhook(); }

// A tail call, so that this builtin's frame is gone before the unwinder walks the stack.
void F_Throw(RValue&, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    // Static, because a pointer to a local would not stay valid once the tail call has replaced
    // this frame.
    static constexpr RValue undefined = RValue_Undefined();
    Exception_Throw(argc > 0 ? &args[0] : &undefined);
}

void F_FinishCatch(RValue&, KWObjectBase*, KWObjectBase*, int, RValue*) { Exception_FinishCatch(); }

void F_FinishFinally(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue*) { Exception_FinishFinally(&result); }

void F_Print(RValue&, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    // The text is an argument of the format and not the format itself, so percent signs in it
    // print as they are. No newline is added.
    DebugConsolePrintf("%s", argc > 0 ? ArgString(args, 0) : "");
}

void F_Fail(RValue&, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    ScriptError("%s", argc > 0 ? ArgString(args, 0) : "");
}

// Null answers "object", as in JavaScript, while a method object answers "function". Kinds without
// a case, arrays among them, give "[[unknown]]".
const char* TypeName(const RValue* value)
{
    switch (RValueKind(value)) {
    case ValueKind_Number:
    case ValueKind_Int32:
    case ValueKind_Int64:
    case ValueKind_Ref: return "number";
    case ValueKind_String: return "string";
    case ValueKind_Undefined:
    case ValueKind_Unset: return "undefined";
    case ValueKind_Object: return value->object && value->object->IsMethod() ? "function" : "object";
    case ValueKind_Null: return "object";
    case ValueKind_Bool: return "boolean";
    default: return "[[unknown]]";
    }
}

void F_TypeOf(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    const RValue value = argc > 0 ? args[0] : Undefined();
    RValueSetString(&result, TypeName(&value));
}

// new of a native function object through its construct hook.
void F_New(RValue& result, KWObjectBase*, KWObjectBase* other, int argc, RValue* args)
{
    // Unset is tested first, because the kind test below would otherwise report it as something
    // that isn't an object.
    if (argc > 0 && IsUnset(&args[0])) return ThrowReferenceError("Trying to find a constructor which does not exist");
    if (argc == 0 || RValueKind(&args[0]) != ValueKind_Object || !args[0].object)
        return ScriptError("Trying to construct something which isn't an object");
    CScriptRef* function = MethodObject(&args[0]);
    if (!function) return ScriptError("Trying to construct something that isn't a function");
    if (!function->constructHook) return ScriptError("Trying to construct something that does not have a constructor");
    GcOwnerScope owner(function);
    // At least one argument is certain here, so the count cannot fall below zero. The function
    // object takes the place where builtins receive self, and the hook gets the arguments that
    // follow it.
    function->constructHook(&result, function, other, argc - 1, args + 1);
}

// Consumes its argument: the value handed over is released in place. Compiled code, whose
// arguments stay its own, deletes through RValueDelete instead.
void F_Delete(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    if (argc > 0) {
        RValueFree(&args[0]);
        // Overwriting the slot keeps the released value from being freed a second time through the
        // argument array.
        args[0] = Undefined();
    }
    RValueFree(&result);
    result = Undefined();
}

void RootHandler(const RValue* handler, bool root)
{
    if (RValueKind(handler) != ValueKind_Object || !handler->object) return;
    if (root) GcAddRoot(handler->object);
    else GcRemoveRoot(handler->object);
}

void F_ExceptionUnhandledHandler(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    RValue handler = argc > 0 ? args[0] : Undefined();
    if (IsNumberKind(&handler)) {
        const int32_t index = RValueToInt32(&handler);
        const bool script = index >= FunctionId_ScriptBase && Script_IndexValid(index);
        // Accepts a builtin index or a valid script id and refuses other numbers before
        // MethodOfFunction, which answers null for an id that names neither. A refusal returns
        // before the stored handler is touched, so the old one stays installed.
        if (index < 0 || (index >= Function_Count() && !script))
            return ScriptError("attempting to call invalid function with script index %d", index);
        handler = RValue{.object = MethodOfFunction(index), .flags = 0, .kind = ValueKind_Object};
    } else if (RValueKind(&handler) != ValueKind_Undefined && !JS_IsCallable(&handler)) {
        return ScriptError("argument needs to be callable");
    }
    RValue& stored = ScriptErrors.unhandledHandler;
    // Unrooting comes before rooting: if the same object is installed again, the reverse order
    // would end with its root removed.
    RootHandler(&stored, false);
    RootHandler(&handler, true);
    RValueFree(&result);
    // The old handler moves into the result as it is, without a new reference. The stored value is
    // then made undefined, so that RValueSet does not release what the result now holds.
    result = stored;
    stored = Undefined();
    RValueSet(&stored, &handler);
}

void F_InstanceOf(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    // Set first, so that the early returns below leave false as the answer. The function comes in
    // args[0] and the value in args[1], the reverse of their order in the written expression.
    RValueSetBool(&result, false);
    const RValue function = argc > 0 ? args[0] : RValue{.i64 = 0, .flags = 0, .kind = ValueKind_Unset};
    const RValue value = argc > 1 ? args[1] : RValue{.i64 = 0, .flags = 0, .kind = ValueKind_Unset};
    if (IsUnset(&value)) return ThrowReferenceError("lhs of instanceof does not exist");
    if (IsUnset(&function)) return ThrowReferenceError("rhs of instanceof does not exist");
    if (RValueKind(&function) != ValueKind_Object)
        return ScriptError("Trying to look for instances of something which isn't an object");
    // An object value holding no object is not an error here; the answer stays false.
    if (!function.object) return;
    CScriptRef* method = MethodObject(&function);
    if (!method) return ScriptError("Trying to find instances of something which isn't a function (2)");
    if (!method->instanceOfHook) return ScriptError("Trying to find instances of something which isn't a function (1)");
    // The hook answers 1 for an instance and 2 for a left-hand side that is not an object; another
    // number leaves the answer false.
    const int32_t answer = method->instanceOfHook(method, &value);
    if (answer == 2) return ScriptError("Left-hand side of instanceof is not an object");
    RValueSetBool(&result, answer == 1);
}

void F_Null(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue*) { SetNull(result); }

void F_NullObject(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue*) { SetObject(result, nullptr); }

void F_Other(RValue& result, KWObjectBase*, KWObjectBase* other, int, RValue*) { SetObject(result, other); }

void F_GetInstance(RValue& result, KWObjectBase* self, KWObjectBase* other, int argc, RValue* args)
{
    // Without an argument the search is for 0. Finding nothing gives the null kind, not an object
    // value with a null pointer.
    KWObjectBase* found = FirstInstanceOf(self, other, argc > 0 ? RValueToInt32(&args[0]) : 0);
    if (found) SetObject(result, found);
    else SetNull(result);
}

void F_GlobalScope(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue*) { SetObject(result, GlobalObject); }

// The id of the member name argument i gives; a string is looked up by its record.
int32_t MemberNameId(RValue* args, int32_t i)
{
    if (RValueKind(&args[i]) == ValueKind_String && args[i].text) return VarName_FindOrAddRecord(args[i].text);
    return VarName_FindOrAdd(ArgString(args, i));
}

// A struct literal: name/value pairs, every member open (enumerable, configurable, writable).
void F_NewObject(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    RValue made;
    KWObjectBase* object = InitPlainScriptObject(&made);
    SetObject(result, object);
    GcOwnerScope owner(object);
    // A last name without a value is ignored, so five arguments make two members. A name given
    // twice reaches the same cell, and its later value wins.
    for (int32_t i = 0; i + 1 < argc; i += 2) {
        RValue* cell = object->GetOrAddMember(MemberNameId(args, i));
        RValueAssign(cell, &args[i + 1]);
        // Written after the assignment, so the member ends up open whatever flags the cell held
        // until then.
        cell->flags = PropertyFlags_Open;
    }
}

// Puts a method into one of the property's two slots under the accessor kind. A value that is no
// object leaves the slot unset, as Allocate filled it.
void StoreAccessorMethod(KWObjectBase* property, int32_t slot, const RValue* method)
{
    if (RValueKind(method) != ValueKind_Object || !method->object) return;
    property->slotValues[slot] = RValue{.object = method->object, .flags = 0, .kind = ValueKind_Accessor};
    GcWriteBarrier(property, method->object);
}

void F_NewProperty(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    KWObjectBase* property = KWObjectBase::Allocate(2, ValueKind_Unset, ObjectKind_ScriptProperty, true);
    SetObject(result, property);
    // Arguments and slots are crossed: the second argument fills slot 0 and the first fills slot
    // 1. With one argument, slot 0 stays unset.
    if (argc > 1) StoreAccessorMethod(property, 0, &args[1]);
    if (argc > 0) StoreAccessorMethod(property, 1, &args[0]);
}

// Walks at most PrototypeWalkLimit links, so a chain that already loops cannot keep the search
// going. The starting object counts too: from equal to target answers true at once.
bool ChainReaches(KWObjectBase* from, KWObjectBase* target)
{
    int32_t depth = 0;
    for (KWObjectBase* link = from; link && depth < PrototypeWalkLimit; link = link->prototype, ++depth)
        if (link == target) return true;
    return false;
}

// Static inheritance: self's statics chain to the parent constructor's statics.
void F_CopyStatic(RValue&, KWObjectBase* self, KWObjectBase*, int argc, RValue* args)
{
    // Takes a bare script index or a full id: 2 and 100002 both look up 100002. Without an
    // argument, -1 becomes 99999, which lies below the script ids, so Script_GetStatics answers
    // null and nothing is linked.
    int32_t id = argc > 0 ? RValueToInt32(&args[0]) : -1;
    if (id >= FunctionId_ScriptBase) id -= FunctionId_ScriptBase;
    KWObjectBase* statics = Script_GetStatics(id + FunctionId_ScriptBase);
    if (!statics || !self || !self->prototype) return;
    // If the parent's chain already leads to self's prototype, the link would close a loop. This
    // also catches a script given as its own parent, where both are the same object.
    if (ChainReaches(statics, self->prototype)) return ScriptError("@@CopyStatic@@: prototype cycle");
    // The link is made on the shared statics and not on self, so other structs with the same
    // prototype inherit from the parent too.
    self->prototype->SetPrototype(statics);
    GcWriteBarrier(self->prototype, statics);
}

}  // namespace

// The last number is the argument count stored in the table entry, to which Builtin_Call pads a
// shorter call. F_TryHook reads two arguments without looking at argc and so depends on its 2.
// Builtins entered with 0 can still take arguments: F_NewVSLArray and F_NewObject go by the argc
// they receive.
void CompilerHooks_Register()
{
    Builtin_Register("@@NewVSLObject@@", F_NewVSLObject, 0);
    Builtin_Register("@@NewVSLArray@@", F_NewVSLArray, 0);
    Builtin_Register("@@This@@", F_This, 0);
    Builtin_Register("@@Global@@", F_Global, 0);
    Builtin_Register("@@try_hook@@", F_TryHook, 2);
    Builtin_Register("@@try_unhook@@", F_TryUnhook, 0);
    Builtin_Register("@@throw@@", F_Throw, 1);
    Builtin_Register("@@finish_catch@@", F_FinishCatch, 0);
    Builtin_Register("@@finish_finally@@", F_FinishFinally, 0);
    Builtin_Register("$PRINT", F_Print, 1);
    Builtin_Register("$FAIL", F_Fail, 1);
    Builtin_Register("$ERROR", F_Fail, 1);
    Builtin_Register("ERROR", F_Fail, 1);
    Builtin_Register("testFailed", F_Fail, 1);
    Builtin_Register("@@typeof@@", F_TypeOf, 1);
    Builtin_Register("@@new@@", F_New, 1);
    Builtin_Register("@@delete@@", F_Delete, 1);
    Builtin_Register("exception_unhandled_handler", F_ExceptionUnhandledHandler, 1);
    Builtin_Register("@@instanceof@@", F_InstanceOf, 2);
    Builtin_Register("@@Null@@", F_Null, 0);
    Builtin_Register("@@NullObject@@", F_NullObject, 0);
    Builtin_Register("@@Other@@", F_Other, 0);
    Builtin_Register("@@GetInstance@@", F_GetInstance, 1);
    Builtin_Register("@@GlobalScope@@", F_GlobalScope, 0);
    Builtin_Register("@@NewObject@@", F_NewObject, 0);
    Builtin_Register("@@NewProperty@@", F_NewProperty, 0);
    Builtin_Register("@@CopyStatic@@", F_CopyStatic, 1);
}
