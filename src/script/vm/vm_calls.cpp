// The call instructions: builtins, scripts (which stay inside the run on a call frame of their
// own), extension functions and calls through a value; returns; with-blocks.
#include "script/vm/vm_items.h"

#include "core/arrays/ref_dynamic_array.h"
#include "core/builtins/builtin_arguments.h"
#include "core/builtins/builtin_function_table.h"
#include "core/builtins/script_arguments.h"
#include "core/consoles/console.h"
#include "core/errors/script_error.h"
#include "core/errors/script_exception.h"
#include "core/errors/stack_trace.h"
#include "core/gc/garbage_collector.h"
#include "core/methods/script_ref.h"
#include "core/objects/kw_object_base.h"
#include "core/objects/variable_names.h"
#include "core/runtime/startup_settings.h"
#include "core/values/value_conversion.h"
#include "core/values/value_copy.h"
#include "script/code/code.h"
#include "script/code/compiled_values.h"
#include "script/code/script.h"
#include "script/extensions/extension.h"
#include "script/variables/with_iterator.h"
#include "script/vm/dispatch_table.h"
#include "script/vm/vm_call_frames.h"
#include "script/vm/vm_locals.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <vector>

namespace {

constexpr int32_t CapturedLocalsFlag = 2;
// Bound arguments past this many would not fit a call's argument count.
constexpr int32_t BoundArgumentLimit = 0xFFFF;

// Arguments on the VM stack are only 4-byte aligned; natives get them in place when they happen
// to be aligned, else an aligned copy (on the native stack for the usual few), whose values go
// back afterwards.
class AlignedArguments {
public:
    AlignedArguments(uint8_t* at, int32_t argc) : at_(at), argc_(argc)
    {
        if (reinterpret_cast<uintptr_t>(at) % alignof(RValue) == 0) {
            data_ = reinterpret_cast<RValue*>(at);
            return;
        }
        if (argc > InlineCount) {
            many_.resize(static_cast<size_t>(argc));
            data_ = many_.data();
        }
        if (argc) std::memcpy(data_, at, sizeof(RValue) * static_cast<size_t>(argc));
    }
    ~AlignedArguments()
    {
        if (argc_ && data_ != reinterpret_cast<RValue*>(at_)) std::memcpy(at_, data_, sizeof(RValue) * static_cast<size_t>(argc_));
    }
    AlignedArguments(const AlignedArguments&) = delete;
    AlignedArguments& operator=(const AlignedArguments&) = delete;
    RValue* Data() { return data_; }

private:
    static constexpr int32_t InlineCount = 8;
    uint8_t* at_;
    int32_t argc_;
    RValue few_[InlineCount];
    std::vector<RValue> many_;
    RValue* data_ = few_;
};

// The result takes the place of the arguments: the deepest argument's slot, or a new slot.
uint8_t* ReplaceArguments(uint8_t* sp, int32_t argc, const RValue& result)
{
    uint8_t* end = sp + sizeof(RValue) * static_cast<size_t>(argc);
    VM_ReleaseArguments(sp, end);
    return VM_Push(end, result);
}

// Everything a builtin call changes goes back however the builtin ends; a builtin left by a throw
// also releases its arguments, which nobody else will.
class BuiltinCallScope {
public:
    BuiltinCallScope(VMExec* run, const BuiltinFunctionEntry& entry, uint8_t* arguments, int32_t argc)
        : run_(run), name_(CurrentBuiltinName), owner_(CurrentArrayOwner), arguments_(arguments), argc_(argc), exceptions_(std::uncaught_exceptions()),
          outerArguments_(run->builtinArguments), outerArgc_(run->builtinArgc)
    {
        CurrentBuiltinName = entry.name;
        run->builtinArguments = arguments;
        run->builtinArgc = argc;
        trace_ = {StackTraceHead, entry.name, -1};
        StackTraceHead = &trace_;
    }
    ~BuiltinCallScope()
    {
        StackTraceHead = trace_.previous;
        CurrentBuiltinName = name_;
        CurrentArrayOwner = owner_;
        CurrentVMRun = run_;
        run_->builtinArguments = outerArguments_;
        run_->builtinArgc = outerArgc_;
        if (std::uncaught_exceptions() > exceptions_) VM_ReleaseArguments(arguments_, arguments_ + sizeof(RValue) * static_cast<size_t>(argc_));
    }
    BuiltinCallScope(const BuiltinCallScope&) = delete;
    BuiltinCallScope& operator=(const BuiltinCallScope&) = delete;

private:
    VMExec* run_;
    const char* name_;
    KWObjectBase* owner_;
    uint8_t* arguments_;
    int32_t argc_;
    int exceptions_;
    uint8_t* outerArguments_;
    int32_t outerArgc_;
    StackTraceFrame trace_{};
};

uint8_t* CallBuiltin(VMExec* run, uint8_t* sp, int32_t id, int32_t argc)
{
    if (id < 0 || id >= Function_Count()) VM_Error(run, "DoCall :: function id %d is past the builtin table's %d entries", id, Function_Count());
    VM_NeedItems(run, sp, sizeof(RValue) * static_cast<size_t>(argc));
    const BuiltinFunctionEntry& entry = BuiltinFunctions.entries[id];
    RValue result = RValue_Real(0);
    {
        BuiltinCallScope scope(run, entry, sp, argc);
        AlignedArguments arguments(sp, argc);
        GcOwnerScope level(nullptr);
        Builtin_Call(entry, result, run->self, run->other, argc, arguments.Data());
    }
    return ReplaceArguments(sp, argc, result);
}

uint8_t* CallCompiled(VMExec* run, uint8_t* sp, CompiledFn function, KWObjectBase* self, int32_t argc)
{
    RValue result = VM_Undefined();
    {
        AlignedArguments arguments(sp, argc);
        std::vector<RValue*> pointers(static_cast<size_t>(argc));
        for (int32_t i = 0; i < argc; ++i) pointers[static_cast<size_t>(i)] = &arguments.Data()[i];
        GcOwnerScope level(nullptr);
        function(self, run->other, &result, argc, pointers.data());
        CurrentVMRun = run;
    }
    return ReplaceArguments(sp, argc, result);
}

uint8_t* CallExtension(VMExec* run, uint8_t* sp, int32_t index, int32_t argc)
{
    VM_NeedItems(run, sp, sizeof(RValue) * static_cast<size_t>(argc));
    RValue result = VM_Undefined();
    {
        AlignedArguments arguments(sp, argc);
        Extension_Call(run->self, run->other, index, argc, arguments.Data(), &result);
        CurrentVMRun = run;
    }
    return ReplaceArguments(sp, argc, result);
}

uint8_t* CallById(VMExec* run, uint8_t* sp, int32_t id, int32_t argc)
{
    if (id < FunctionId_ScriptBase) return CallBuiltin(run, sp, id, argc);
    if (id < FunctionId_ExtensionBase - 1) return VM_CallScriptById(run, sp, id, argc);
    if (id == FunctionId_ExtensionBase - 1) {
        if (argc < 1) VM_Error(run, "DoCall :: a call by script id needs the id on the stack");
        VM_NeedItems(run, sp, sizeof(RValue) * static_cast<size_t>(argc));
        RValue script = VM_Load<RValue>(sp);
        const int32_t scriptId = ArgInt32(&script, 0);
        RValueFree(&script);
        return VM_CallScriptById(run, sp + sizeof(RValue), scriptId, argc - 1);
    }
    return CallExtension(run, sp, id - FunctionId_ExtensionBase, argc);
}

// The locals of a bytecode method that carries a captured environment: the environment is their
// enclosing link, kept as their prototype, which the collector marks with them. Null when the
// method has none, runs compiled, or its code makes no locals.
KWObjectBase* LocalsInEnvironment(const CScriptRef* method)
{
    const CScript* script = method->script;
    const CCode* code = script->code;
    if (RValueKind(&method->scope) != ValueKind_Object || !method->scope.object || (code->flags & VMNoLocalsFlag)) return nullptr;
    if (script->compiledEntry && script->compiledEntry->function) return nullptr;
    KWObjectBase* locals = VM_MakeLocals(code->localsCount, code->code->firstSlotLocal, code->code->localSlotCount);
    locals->SetPrototype(method->scope.object);
    GcWriteBarrier(locals, locals->prototype);
    return locals;
}

// The values a bound method's "[[BoundArgs]]" object holds in its member 1; null without them.
const RefDynamicArrayOfRValue* BoundArguments(const CScriptRef* method)
{
    const int32_t id = VarName_Find("[[BoundArgs]]");
    const RValue* holder = id < 0 ? nullptr : method->FindMember(id);
    if (!holder || RValueKind(holder) != ValueKind_Object || !holder->object) return nullptr;
    const RValue* values = holder->object->FindMember(1);
    return values && RValueKind(values) == ValueKind_Array ? values->array : nullptr;
}

// Copies the bound values above the passed arguments, bound value 0 becoming argument 0.
uint8_t* PushBoundArguments(VMExec* run, uint8_t* sp, const RefDynamicArrayOfRValue* bound, int32_t& argc)
{
    const int32_t count = bound->length;
    if (count > BoundArgumentLimit - argc) VM_Error(run, "DoCall :: %d bound arguments do not fit the call", count);
    const uint64_t bytes = sizeof(RValue) * static_cast<uint64_t>(count);
    sp = VM_Reserve(run, sp, bytes) - bytes;
    for (int32_t i = 0; i < count; ++i) {
        RValue copy = bound->elements[i];
        RValueCopy(&copy, &bound->elements[i]);
        VM_Store(sp + sizeof(RValue) * static_cast<size_t>(i), copy);
    }
    argc += count;
    return sp;
}

// A call through a value: the function on top, the value naming self below it, then the arguments.
uint8_t* CallValue(VMExec* run, uint8_t* sp, int32_t argc)
{
    RValue function = VM_Pop<RValue>(run, sp);
    RValue selfValue = VM_Pop<RValue>(run, sp);
    VM_NeedItems(run, sp, sizeof(RValue) * static_cast<size_t>(argc));
    const uint32_t kind = RValueKind(&function);
    if (kind == ValueKind_Number || kind == ValueKind_Int32 || kind == ValueKind_Int64 || kind == ValueKind_Bool) {
        const int32_t id = RValueToInt32(&function);
        RValueFree(&selfValue);
        if ((id >= 0 && id < Function_Count()) || (id >= FunctionId_ScriptBase && Script_IndexValid(id))) return CallById(run, sp, id, argc);
        ScriptError("attempting to call invalid function with script index %d", id);
        return ReplaceArguments(sp, argc, VM_Undefined());
    }
    if (kind != ValueKind_Object || !function.object || function.object->objectKind != ObjectKind_Method) {
        RValueFree(&selfValue);
        if (kind == ValueKind_Unset) ThrowReferenceError("Invalid callv target");
        RValueFree(&function);
        if (!VMBadReferencesIgnored) ScriptError("Invalid callv target #2");
        return ReplaceArguments(sp, argc, VM_Undefined());
    }
    CScriptRef* method = static_cast<CScriptRef*>(function.object);
    KWObjectBase* self = run->self;
    if (RValueKind(&method->boundSelf) == ValueKind_Object) self = method->boundSelf.object;
    else if ((RValueKind(&selfValue) == ValueKind_Object || RValueKind(&selfValue) == ValueKind_Ptr) && selfValue.ptr) self = static_cast<KWObjectBase*>(selfValue.ptr);
    RValueFree(&selfValue);
    uint8_t* result;
    if (method->script && method->script->code && method->script->code->code) {
        const RefDynamicArrayOfRValue* bound = RValueKind(&method->boundSelf) == ValueKind_Object ? BoundArguments(method) : nullptr;
        if (bound) sp = PushBoundArguments(run, sp, bound, argc);
        KWObjectBase* locals = LocalsInEnvironment(method);
        result = VM_CallScript(method->script, argc, sp, run, locals);
        if (locals && !(method->script->code->flags & CapturedLocalsFlag)) run->localsGiven = 0;
        run->self = self;
    } else if (method->compiledFunction) {
        result = CallCompiled(run, sp, method->compiledFunction, self, argc);
    } else if (method->nativeFunction) {
        RValue value = RValue_Real(0);
        {
            AlignedArguments arguments(sp, argc);
            GcOwnerScope level(nullptr);
            Method_CallNative(method, value, self, run->other, argc, arguments.Data());
            CurrentVMRun = run;
        }
        result = ReplaceArguments(sp, argc, value);
    } else {
        ScriptError("Invalid callv target #1");
        result = ReplaceArguments(sp, argc, VM_Undefined());
    }
    RValueFree(&function);
    return result;
}

// The with record: four words below the body's items.
struct WithRecord {
    KWObjectBase** buffer;
    KWObjectBase** cursor;
    KWObjectBase* savedOther;
    KWObjectBase* savedSelf;
};

void Resume(WithIterator& iterator, const WithRecord& record)
{
    iterator.savedSelf = record.savedSelf;
    iterator.savedOther = record.savedOther;
    iterator.buffer = record.buffer;
    iterator.cursor = record.cursor;
}

// The iterator lives on in the record: the temporary gives its buffer back before it goes.
void Detach(WithIterator& iterator)
{
    iterator.buffer = nullptr;
    iterator.cursor = nullptr;
}

}  // namespace

uint8_t* VM_PopCallFrame(uint8_t*, VMExec* run) { return VM_LeaveLevel(run, false); }

namespace {

// Builds the table of a called script's code and checks its entry; refused code ends the run.
void CheckCallee(VMExec* run, CCode* code)
{
    if (const char* refusal = code->code->BuildDispatchTable()) VM_Error(run, "Bytecode of %s refused: %s", code->name ? code->name : "<unknown>", refusal);
    if (!DispatchTable_IsInstructionStart(*code->code, code->startOffset)) {
        VM_Error(run, "Bytecode of %s refused: it starts at %d, which starts no instruction", code->name ? code->name : "<unknown>", code->startOffset);
    }
    if (const char* refusal = DispatchTable_VerifyEntry(*code->code, code->startOffset)) VM_Error(run, "Bytecode of %s refused: %s", code->name ? code->name : "<unknown>", refusal);
}

// Calls after this one enter the checked code at once, until the tables are built again.
void NoteReady(CCode* code, int32_t entry)
{
    code->readyGeneration = DispatchTableGeneration;
    code->readyEntry = entry;
    const bool withoutLocals = (code->flags & (VMConstructorFlag | VMNoLocalsFlag)) == VMNoLocalsFlag && !code->code->changesSelf;
    code->readyWithoutLocalsGeneration = withoutLocals ? DispatchTableGeneration : 0;
}

}  // namespace

uint8_t* VM_PopCallFrameUnwinding(VMExec* run) { return VM_LeaveLevel(run, true); }

uint8_t* VM_CallScript(CScript* script, int32_t argc, uint8_t* sp, VMExec* run, KWObjectBase* locals)
{
    if (!script) VM_Error(run, "call to non-existent script\n");
    VM_NeedItems(run, sp, sizeof(RValue) * static_cast<size_t>(argc));
    if (script->compiledEntry && script->compiledEntry->function) return CallCompiled(run, sp, script->compiledEntry->function, run->self, argc);
    CCode* code = script->code;
    if (!code || !code->code) return ReplaceArguments(sp, argc, VM_Undefined());
    if (!DispatchTable_Ready(*code->code, code->startOffset)) CheckCallee(run, code);
    const int32_t entry = code->code->indexOfOffset[static_cast<uint32_t>(code->startOffset) / 4];
    if (Startup.scriptCallTrace) DebugConsolePrintf("script call = %s\n", code->name);
    else NoteReady(code, entry);
    return VM_EnterCode(run, code, entry, argc, sp, locals);
}

uint8_t* VM_DoCall(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExec* run)
{
    const int32_t argc = static_cast<int32_t>(word & 0xFFFF);
    switch (Bytecode_FirstType(word)) {
    case Type_Int32:
        if (!(word & Bytecode_OperandBit)) break;
        return CallById(run, sp, VM_Load<int32_t>(operand), argc);
    case Type_Variable: return CallValue(run, sp, argc);
    default: break;
    }
    VM_Error(run, "DoCall :: Execution Engine type error");
}

uint8_t* VM_CallBuiltinFast(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExec* run)
{
    return CallBuiltin(run, sp, VM_Load<int32_t>(operand), static_cast<int32_t>(word & 0xFFFF));
}

uint8_t* VM_CallScriptById(VMExec* run, uint8_t* sp, int32_t id, int32_t argc)
{
    return VM_CallScript(Script_Get(id - FunctionId_ScriptBase), argc, sp, run, nullptr);
}

uint8_t* VM_CallScriptFast(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExec* run)
{
    return VM_CallScriptById(run, sp, VM_Load<int32_t>(operand), static_cast<int32_t>(word & 0xFFFF));
}

uint8_t* VM_DoReturn(uint32_t word, uint8_t* sp, const uint8_t*, VMExec* run)
{
    const RValue value = VM_ReadTypedValue(run, sp, Bytecode_FirstType(word));
    if (run->callDepth == 0) {
        // The run's result is a whole value, whatever the type of the item returned.
        VM_Jump(run, run->buffer->size);
        run->returned = true;
        return VM_Push(sp, value);
    }
    sp = VM_LeaveLevel(run, false);
    return VM_Push(sp, value);
}

uint8_t* VM_DoExit(uint32_t, uint8_t* sp, const uint8_t*, VMExec* run)
{
    if (run->callDepth == 0) {
        VM_Jump(run, run->buffer->size);
        return sp;
    }
    sp = VM_LeaveLevel(run, false);
    return VM_Push(sp, VM_Undefined());
}

namespace {

// The target -9 takes a value from the stack, which only the form the type check picked for a
// pushed -9 may do: anywhere else the item below the target is not known to be a value.
uint8_t* WithBegin(uint32_t word, uint8_t* sp, VMExec* run, bool overValue)
{
    RValue target{};
    if (word & PushEnv_StructBit) {
        target = VM_Pop<RValue>(run, sp);
        if (RValueKind(&target) != ValueKind_Object) {
            RValueFree(&target);
            VM_Error(run, "FOo");
        }
    } else {
        const int32_t scope = VM_Pop<int32_t>(run, sp);
        if (scope == Scope_Local) VM_Error(run, "Cannot use local in with statement");
        if (scope == Scope_Global) VM_Error(run, "Cannot use global in with statement");
        if (scope == Scope_StackValue && !overValue) VM_Error(run, "With target -9 names no value the bytecode pushed");
        if (scope != Scope_StackValue && overValue) VM_Error(run, "With target %d where the bytecode pushed -9", scope);
        if (scope == Scope_StackValue) target = VM_Pop<RValue>(run, sp);
        else target = RValue_Real(scope);
    }
    WithIterator iterator;
    const int32_t count = WithIterator_Begin(&iterator, &run->self, &run->other, &target);
    RValueFree(&target);
    const WithRecord record{iterator.buffer, iterator.cursor, iterator.savedOther, iterator.savedSelf};
    Detach(iterator);
    sp = VM_Push(sp, record);
    if (count <= 0) {
        // Nothing to visit: the body is skipped, and the popenv after it restores self and other.
        VM_Jump(run, VM_InstructionPc(run) + 4 * Bytecode_BranchWords(word));
    }
    return sp;
}

}  // namespace

uint8_t* VM_DoWithBegin(uint32_t word, uint8_t* sp, const uint8_t*, VMExec* run)
{
    // The reference loop dispatches by opcode: the instruction's own entry says which form it is.
    const bool overValue = run->buffer->handlers[run->dispatchIndex - 1] == VM_DoWithBeginOverValue;
    return WithBegin(word, sp, run, overValue);
}

uint8_t* VM_DoWithBeginOverValue(uint32_t word, uint8_t* sp, const uint8_t*, VMExec* run) { return WithBegin(word, sp, run, true); }

uint8_t* VM_DoWithNext(uint32_t word, uint8_t* sp, const uint8_t*, VMExec* run)
{
    VM_NeedItems(run, sp, sizeof(WithRecord));
    WithRecord record = VM_Load<WithRecord>(sp);
    WithIterator iterator;
    Resume(iterator, record);
    const bool exitForm = ((word >> 16) & 0xFF) == PopEnv_ExitTypeByte;
    if (!exitForm && WithIterator_Next(&iterator, &run->self)) {
        record.cursor = iterator.cursor;
        Detach(iterator);
        VM_Store(sp, record);
        VM_Jump(run, VM_InstructionPc(run) + 4 * Bytecode_BranchWords(word));
        return sp;
    }
    WithIterator_End(&iterator, &run->self, &run->other);
    return sp + sizeof(WithRecord);
}
