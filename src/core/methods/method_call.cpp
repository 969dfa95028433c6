/*
 * Runs method values and builds the objects that calls need. CallMethodObject picks self and sends
 * builtins straight to Method_CallNative, while bytecode and compiled scripts go through
 * CallScript, which pads the arguments to the declared count. Getters and setters take their own
 * path, CallAccessorMethod, without padding or a bound self. While a builtin or compiled function
 * runs, a GcOwnerScope makes its self the collector's owner. Values placed in an out parameter
 * belong to the caller afterwards.
 */
#include "core/methods/method_call.h"

#include "core/consoles/console.h"
#include "core/errors/script_error.h"
#include "core/errors/script_exception.h"
#include "core/gc/garbage_collector.h"
#include "core/memory/memory_manager.h"
#include "core/methods/compiled_frame.h"
#include "core/methods/script_ref.h"
#include "core/methods/vm.h"
#include "core/objects/kw_object_base.h"
#include "core/objects/object_prototypes.h"
#include "core/objects/variable_names.h"
#include "core/values/value_copy.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// VarName_FindCached turns these names into ids; a negative id is handled below as a member that
// is absent.
CachedVarId lengthId{"length"};
CachedVarId callCppBuiltinId{"[[Call_Cpp_Builtin]]"};

using NativeRoutine = void (*)(KWObjectBase* self, KWObjectBase* other, RValue* result);

RValue Undefined() { return RValue{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined}; }

// The arguments of a call that sees at least `count` of them: copies, the rest undefined.
class PaddedArguments {
public:
    // With argc 1 and count 3 there are three values, the last two undefined. They all start as
    // valid undefined values, so the copies and the destructor never meet an uninitialised one.
    PaddedArguments(int32_t argc, const RValue* args, int32_t count) : values_(size_t(std::max(argc, count)), Undefined())
    {
        for (int32_t i = 0; i < argc; ++i) RValueSet(&values_[i], &args[i]);
    }
    ~PaddedArguments()
    {
        for (RValue& value : values_) RValueFree(&value);
    }
    PaddedArguments(const PaddedArguments&) = delete;
    PaddedArguments& operator=(const PaddedArguments&) = delete;

    int32_t Count() const { return static_cast<int32_t>(values_.size()); }
    RValue* Data() { return values_.data(); }

private:
    std::vector<RValue> values_;
};

// Compiled functions take an array of pointers where the VM takes the values in a row. The
// pointers address the caller's values directly, so nothing is copied here and args must outlive
// the call.
void CallCompiled(CScriptRef* callee, KWObjectBase* self, KWObjectBase* other, RValue* out, int32_t argc, RValue* args)
{
    std::vector<RValue*> pointers(static_cast<size_t>(argc));
    for (int32_t i = 0; i < argc; ++i) pointers[i] = &args[i];
    GcOwnerScope owner(self);
    callee->compiledFunction(self, other, out, argc, pointers.data());
}

// The callee's own argument count decides, so that a call with fewer arguments sees them undefined.
int32_t CallScript(CScriptRef* callee, KWObjectBase* self, KWObjectBase* other, RValue* out, int32_t argc,
                   RValue* args)
{
    const int32_t declared = Method_DeclaredArgumentCount(callee);
    // Enough arguments were given: the callee works on the caller's own values, and the cost of
    // copying is spared.
    if (declared <= argc) {
        if (callee->compiledFunction) CallCompiled(callee, self, other, out, argc, args);
        else return VM_Exec(self, other, out, callee, argc, args);
        return CallStatus_Done;
    }
    // Lives until the callee returns or throws; its destructor then releases the copies.
    PaddedArguments padded(argc, args, declared);
    if (!callee->compiledFunction) return VM_Exec(self, other, out, callee, padded.Count(), padded.Data());
    CallCompiled(callee, self, other, out, padded.Count(), padded.Data());
    return CallStatus_Done;
}

// Turns the shared propagating flag into a status, for callees that return none themselves.
int32_t Status() { return ScriptExceptions.propagating ? CallStatus_Propagating : CallStatus_Done; }

// A getter or setter: the object is self and other, no padding, and a method with neither script
// nor builtin may carry a native routine in its "[[Call_Cpp_Builtin]]" member.
void CallAccessorMethod(KWObjectBase* object, RValue* out, KWObjectBase* method, int32_t argc, RValue* args)
{
    CScriptRef* callee = static_cast<CScriptRef*>(method);
    if (callee->nativeFunction) {
        GcOwnerScope owner(object);
        Method_CallNative(callee, *out, object, object, argc, args);
    } else if (callee->compiledFunction) {
        CallCompiled(callee, object, object, out, argc, args);
    } else if (callee->script) {
        VM_Exec(object, object, out, callee, argc, args);
    } else {
        // A method without any callable body and without a pointer in this member does nothing,
        // and out keeps what the caller put there.
        const int32_t id = VarName_FindCached(&callCppBuiltinId);
        const RValue* routine = id < 0 ? nullptr : callee->FindMapMember(id);
        if (routine && RValueKind(routine) == ValueKind_Ptr && routine->ptr)
            reinterpret_cast<NativeRoutine>(routine->ptr)(object, object, out);
    }
}

// Slot 0 is asked for the getter and slot 1 for the setter. The method must be held with kind
// ValueKind_Accessor; a slot that is missing, of another kind or not a method gives null, which
// callers treat as no accessor.
KWObjectBase* AccessorMethod(const RValue* accessor, int32_t slot)
{
    KWObjectBase* property = accessor->object;
    if (!property->HasSlot(slot)) return nullptr;
    const RValue& method = property->slotValues[slot];
    return RValueKind(&method) == ValueKind_Accessor && method.object && method.object->IsMethod() ? method.object
                                                                                                   : nullptr;
}

// The key-0 member, where error objects and native functions keep their prototype object, or
// the first slot.
const RValue* FirstMember(KWObjectBase* function)
{
    // The first slot wins over the map; key 0 is looked up only when the object has no slots.
    if (function->slotValues && function->slotCapacity > 0) return &function->slotValues[0];
    return function->FindMapMember(0);
}

}  // namespace

bool JS_IsCallable(const RValue* value)
{
    const uint32_t kind = RValueKind(value);
    if (kind == ValueKind_Object) return value->object && value->object->IsMethod();
    if (ValueKind_IsPrimitive(kind) || kind == ValueKind_Unset) return false;
    ScriptError("unhandled type for JS_IsCallable %d", kind);
    return false;
}

int32_t CallMethodObject(KWObjectBase* self, KWObjectBase* other, RValue* out, KWObjectBase* method, int32_t argc,
                         RValue* args)
{
    // Checked before anything else, so that recursion through method values is caught even where
    // no CompiledFrame is entered.
    NativeStack_Check();
    CScriptRef* callee = static_cast<CScriptRef*>(method);
    // A bound self replaces self alone; other stays what the caller passed.
    if (RValueKind(&callee->boundSelf) == ValueKind_Object && callee->boundSelf.object)
        self = callee->boundSelf.object;
    if (callee->nativeFunction) {
        GcOwnerScope owner(self);
        Method_CallNative(callee, *out, self, other, argc, args);
    } else if (callee->compiledFunction || callee->script) {
        if (CallScript(callee, self, other, out, argc, args) == CallStatus_Propagating) return CallStatus_Propagating;
    }
    // Also reached by a method with no body of any kind, which leaves out untouched.
    return Status();
}

int32_t CallMethodIfCallable(KWObjectBase* self, RValue* out, const RValue* value, int32_t argc, RValue* args)
{
    // out is not written in this case, so the caller must look at the status before reading it.
    if (RValueKind(value) != ValueKind_Object || !value->object || !value->object->IsMethod())
        return CallStatus_NotCallable;
    return CallMethodObject(self, self, out, value->object, argc, args);
}

void CallGetter(KWObjectBase* object, RValue* out, const RValue* accessor)
{
    // Looked up first, then out is overwritten with undefined without releasing what it held; pass
    // a value that owns nothing.
    KWObjectBase* getter = AccessorMethod(accessor, 0);
    *out = Undefined();
    if (getter) CallAccessorMethod(object, out, getter, 0, nullptr);
}

void CallSetter(KWObjectBase* object, const RValue* value, const RValue* accessor)
{
    KWObjectBase* setter = AccessorMethod(accessor, 1);
    if (!setter) return;
    // The setter gets its own copy, so whatever it does to its argument leaves the caller's value
    // alone.
    RValue argument = Undefined();
    RValueSet(&argument, value);
    RValue ignored = Undefined();
    // Releases the copy and the setter's unused result on return and also when the setter throws.
    struct Release {
        RValue* values[2];
        ~Release()
        {
            for (RValue* value : values) RValueFree(value);
        }
    } release{{&argument, &ignored}};
    CallAccessorMethod(object, &ignored, setter, 1, &argument);
}

bool CallMethodGuarded(KWObjectBase* self, RValue* out, KWObjectBase* method)
{
    // Must be taken before the try, while the state is still that of the caller.
    const ScriptStateAtTry state;
    try {
        CallMethodObject(self, self, out, method, 0, nullptr);
        return true;
    } catch (KWVSLException& exception) {
        state.Restore();
        // The exception ends here, so its value has to be released here too.
        RValueFree(&exception.value);
        ErrorConsolePrintf("ERROR!!! :: %s\n", "an exception thrown by a dispose method was dropped");
        return false;
    }
}

int32_t Method_DeclaredArgumentCount(KWObjectBase* method)
{
    const int32_t id = VarName_FindCached(&lengthId);
    const RValue* length = id < 0 ? nullptr : method->FindMember(id);
    if (!length) return 0;
    double count = 0;
    // A bool keeps its truth as a double in `real`, which is why it shares the number case. Any
    // other kind, a string for instance, counts as 0.
    switch (RValueKind(length)) {
    case ValueKind_Number:
    case ValueKind_Bool: count = length->real; break;
    case ValueKind_Int32: count = length->i32; break;
    case ValueKind_Int64: count = static_cast<double>(length->i64); break;
    default: return 0;
    }
    // NaN passes through clamp unchanged, and converting it to an integer is undefined, so it is
    // sorted out first.
    if (std::isnan(count)) return 0;
    // Clamping comes before the conversion so that the double fits an int32: -3 gives 0, 2.9 gives
    // 2 and 10000 gives 8191.
    return static_cast<int32_t>(std::clamp(count, 0.0, double(DeclaredArgumentLimit)));
}

KWObjectBase* Arguments_Create(KWObjectBase* method, int32_t argc, const RValue* args, bool withCallee)
{
    RValue holder;
    KWObjectBase* arguments = InitPlainScriptObject(&holder);
    arguments->className = "Arguments";
    arguments->getOwnPropertyHook = ArgumentsGetOwnProperty;
    KWObjectBase::AddRealMember(arguments, "length", argc, MemberFlags_Hidden);
    // For a method declaring 3 arguments and called with 1, "length" says 1 while the backing
    // object has 3 elements, the last two undefined.
    const int32_t count = std::max(Method_DeclaredArgumentCount(method), argc);
    KWObjectBase* backing = KWObjectBase::Allocate(uint32_t(count), ValueKind_Undefined, ObjectKind_Struct, true);
    {
        // The elements belong to the backing object, so it is the owner while they are copied in,
        // and only then.
        GcOwnerScope owner(backing);
        for (int32_t i = 0; i < argc; ++i) {
            RValueSet(&backing->slotValues[i], &args[i]);
            // Set after the copy, so that the element carries open attributes whatever flags the
            // argument had.
            backing->slotValues[i].flags = PropertyFlags_Open;
        }
    }
    // The elements are reached through slot 1, where the property model looks for the backing
    // object of arrays and Arguments alike; slot 0 stays undefined.
    arguments->slotValues = static_cast<RValue*>(MM_Alloc(sizeof(RValue) * 2, true));
    arguments->slotCapacity = 2;
    arguments->slotValues[0] = Undefined();
    arguments->slotValues[1] = RValue{.object = backing, .flags = 0, .kind = ValueKind_Object};
    // The slot was written directly, so the collector is told of the new reference by hand.
    GcWriteBarrier(arguments, backing);
    if (withCallee) {
        const RValue callee{.object = method, .flags = MemberFlags_Hidden, .kind = ValueKind_Object};
        DefineOwnProperty(arguments, "callee", &callee, false);
    }
    return arguments;
}

CScriptRef* JS_CreateNativeFunction(BuiltinFn function, int32_t argc, bool withConstructor)
{
    CScriptRef* method = new CScriptRef();
    InstallDefaultPropertyHooks(method);
    method->className = "Function";
    method->SetPrototype(NativeFunction_GetPrototype());
    // Reads the prototype back from the method, so it has to follow SetPrototype.
    GcWriteBarrier(method, method->prototype);
    method->nativeFunction = function;
    method->instanceOfHook = OrdinaryHasInstance;
    if (withConstructor) method->constructHook = ConstructPlainObject;
    // Calls of a builtin are not padded to this count: CallMethodObject passes the caller's argc
    // on as it is.
    KWObjectBase::AddRealMember(method, "length", argc, 0);
    return method;
}

void ConstructPlainObject(RValue* result, KWObjectBase*, KWObjectBase*, int32_t, RValue*)
{
    // InitPlainScriptObject overwrites its target without releasing it, so the old value goes
    // first.
    RValueFree(result);
    InitPlainScriptObject(result);
}

int32_t OrdinaryHasInstance(KWObjectBase* function, const RValue* value)
{
    if (RValueKind(value) != ValueKind_Object || !value->object) return 0;
    // Without a prototype object the question has no answer, which 2 tells apart from a plain no.
    const RValue* prototype = FirstMember(function);
    if (!prototype || RValueKind(prototype) != ValueKind_Object || !prototype->object) return 2;
    int32_t depth = 0;
    // Starts at the value's prototype, so an object is not an instance by being the prototype
    // itself. The depth limit ends the walk on a chain that loops.
    for (KWObjectBase* link = value->object->prototype; link && depth < PrototypeWalkLimit; link = link->prototype, ++depth)
        if (link == prototype->object) return 1;
    return 0;
}
