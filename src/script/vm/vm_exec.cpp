#include "script/vm/vm_run.h"

#include "core/builtins/script_arguments.h"
#include "core/collections/little_endian.h"
#include "core/consoles/console.h"
#include "core/errors/error_report_services.h"
#include "core/errors/script_error.h"
#include "core/errors/script_exception.h"
#include "core/errors/stack_overflow.h"
#include "core/errors/stack_trace.h"
#include "core/gc/garbage_collector.h"
#include "core/memory/memory_manager.h"
#include "core/memory/memory_pools.h"
#include "core/objects/kw_object_base.h"
#include "core/runtime/startup_settings.h"
#include "core/values/value_copy.h"
#include "net/debugger/debugger_link.h"
#include "script/code/bytecode_words.h"
#include "script/code/code.h"
#include "script/code/debug_info.h"
#include "script/vm/dispatch_table.h"
#include "script/vm/vm_breakpoints.h"
#include "script/vm/vm_debugger_code.h"
#include "script/vm/vm_items.h"
#include "script/vm/vm_locals.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

VMExec* CurrentVMRun = nullptr;
bool VMUseDebugLoop = false;
int64_t VMInstructionsLeft = -1;
int32_t VMCallDepthLimit = -1;
bool VMBadReferencesIgnored = false;

namespace {

constexpr int32_t InitialStackSize = 32768;
constexpr uint64_t GrowStep = 0x4000;
constexpr uint64_t PushMargin = VMPushMargin;
// One million values: a run whose stack would pass this recurses without end.
constexpr uint64_t StackCap = 16u << 20;

// Thrown by VM_Error once the error is reported (or suppressed) and the report did not throw:
// the run ends, VM_Exec catches it after its clean-up.
struct VMRunEnded {};

uint8_t* AllocateBlock(uint64_t size)
{
    if (size == InitialStackSize) return static_cast<uint8_t*>(MemoryManager_VMStackBucket().AllocBlock(false));
    return static_cast<uint8_t*>(MemoryManager_Alloc(size, __FILE__, __LINE__, false));
}

// The pool takes back only its own blocks; grown ones go back to the manager.
void FreeBlock(uint8_t* block)
{
    if (!MemoryManager_VMStackBucket().FreeBlock(block)) MemoryManager_Free(block);
}

// Everything a run changed outside itself goes back on every way out: the run link, the argument
// globals, the array owner, the trace frame, the call levels still open, the arguments (copied
// back to the caller, who owns them again), the locals the run made, the slot cells its levels
// took and the stack block.
class RunScope {
public:
    RunScope(VMExec& run, int32_t argc, RValue* callerArgs)
        : run_(run), argc_(argc), callerArgs_(callerArgs), arguments_(ScriptArguments), owner_(CurrentArrayOwner),
          argsPosition_(run.stackBase + run.stackSize - reinterpret_cast<uint8_t*>(run.args)), count_(run.argc), slotTop_(VMFrameSlots.top)
    {
        trace_ = {StackTraceHead, run.code->name, -1};
        StackTraceHead = &trace_;
        run.caller = CurrentVMRun;
        if (run.caller) {
            run.caller->callee = &run;
            run.outerDepth = run.caller->outerDepth + run.caller->callDepth + 1;
        }
        CurrentVMRun = &run;
    }
    ~RunScope()
    {
        while (run_.callDepth > 0 && VM_PopCallFrameUnwinding(&run_) != nullptr) {}
        VMCallFrame top;
        std::memcpy(&top, run_.frame, sizeof top);
        if (VM_IsFrameTag(top.tag)) VM_FreeTryRecords(VM_TryRecordOf(top));
        RValue* area = reinterpret_cast<RValue*>(run_.stackBase + run_.stackSize - argsPosition_);
        if (argc_ > 0) std::memcpy(callerArgs_, area, sizeof(RValue) * static_cast<size_t>(argc_));
        for (int32_t i = argc_; i < count_; ++i) RValueFree(&area[i]);
        if (!run_.localsGiven) VM_FreeLocals(run_.locals);
        VMFrameSlots.top = slotTop_;
        FreeBlock(run_.stackBase);
        CurrentVMRun = run_.caller;
        if (run_.caller) run_.caller->callee = nullptr;
        ScriptArguments = arguments_;
        CurrentArrayOwner = owner_;
        StackTraceHead = trace_.previous;
    }
    RunScope(const RunScope&) = delete;
    RunScope& operator=(const RunScope&) = delete;

private:
    VMExec& run_;
    int32_t argc_;
    RValue* callerArgs_;
    ScriptArgumentState arguments_;
    KWObjectBase* owner_;
    ptrdiff_t argsPosition_;  // from the block's end: the block may grow
    int32_t count_;
    RValue* slotTop_;  // a level a damaged record kept open leaves its slot cells taken
    StackTraceFrame trace_{};
};

// The run's result is the value `ret` left; anything else on the stack is of unknown type.
void TakeResult(VMExec* run, uint8_t* sp, RValue* result)
{
    if (!result || !run->returned || VM_Available(run, sp) < sizeof(RValue)) return;
    RValue value;
    std::memcpy(&value, sp, sizeof value);
    std::memset(sp, 0, sizeof value);
    RValueFree(result);
    *result = value;
}

// The reference loop walks the dispatch table's positions, decodes each word and dispatches by
// its opcode; the null slot after the last handler is the end of the code.
// The debug loop serves the debugger link now and then during a long run, so that a pause it
// asks for stops the run; the debugger's own code is not counted and never serves it.
uint8_t* RunInstructionsByOpcode(VMExec* run, uint8_t* sp)
{
    for (;;) {
        const int32_t n = run->dispatchIndex;
        if (!run->buffer->handlers[n]) {
            if (run->callDepth == 0) break;
            sp = VM_EndOfCode(run, sp);
            continue;
        }
        const int32_t offset = run->buffer->instructionOffsets[n];
        if (VMInstructionsLeft >= 0) {
            if (VMInstructionsLeft == 0) VM_Error(run, "The run went past its budget of instructions");
            --VMInstructionsLeft;
        }
        if (VMCallDepthLimit >= 0 && run->outerDepth + run->callDepth > VMCallDepthLimit) {
            VM_Error(run, "The run went past its bound of %d call levels", VMCallDepthLimit);
        }
        if (VMDebuggerCodeDepth == 0 && ++VMDebugInstructionCount == kDebugKeepAliveInstructions) {
            VMDebugInstructionCount = 0;
            CurrentVMRun = run;
            VM_DebugKeepAlive(run, offset);
        }
        if (Debugger_Step().mode >= 0) VM_DebugBeforeInstruction(run, offset);
        const uint8_t* at = run->buffer->bytes + offset;
        const uint32_t word = LittleEndian_Read<uint32_t>(at);
        CurrentVMRun = run;
        run->dispatchIndex = n + 1;
        sp = VM_Reserve(run, sp, 0);
        sp = VMOpcodeHandlers[Bytecode_Opcode(word)](word, sp, at + 4, run);
    }
    return sp;
}

// A script exception from a builtin or a nested run goes to this run's try block when it has one,
// and on out of the run otherwise.
template <bool Debug>
void RunLoop(VMExec* run, RValue* result)
{
    uint8_t* sp = run->frame;
    for (;;) {
        try {
            sp = Debug ? RunInstructionsByOpcode(run, sp) : VM_RunInstructions(run, sp);
            break;
        } catch (KWVSLException& exception) {
            if (!VM_CatchException(run, &exception.value, sp)) throw;
        }
    }
    TakeResult(run, sp, result);
}


// The running bytecode's source line for the error report, from its code's line table.
bool BytecodePlace(const char** name, int32_t* line, std::string* text)
{
    const VMExec* run = CurrentVMRun;
    if (run == nullptr || run->code == nullptr || run->code->lineTable == nullptr || run->buffer == nullptr) return false;
    if (run->dispatchIndex <= 0 || run->buffer->instructionOffsets == nullptr) return false;
    const int32_t offset = run->buffer->instructionOffsets[run->dispatchIndex - 1];
    const uint8_t* entry = DebugInfo_FindEntry(run->code->lineTable, offset);
    *line = DebugInfo_GetLine(entry, run->code->source);
    if (*line < 0) return false;
    *name = run->code->name;
    *text = DebugInfo_SourceLineText(entry, run->code->source);
    return true;
}

[[maybe_unused]] const bool bytecodePlaceGiven = (ErrorReport_BytecodePlace = BytecodePlace, true);

}  // namespace

void VM_Init() { NativeStack_InitBudget(); }

uint8_t* VM_EndOfCode(VMExec* run, uint8_t* sp)
{
    sp = VM_PopCallFrame(sp, run) - sizeof(RValue);
    const RValue zero = RValue_Real(0);
    std::memcpy(sp, &zero, sizeof zero);
    return sp;
}

void VM_RunLoop(VMExec* run, RValue* result) { RunLoop<false>(run, result); }

void VM_RunLoopDebug(VMExec* run, RValue* result) { RunLoop<true>(run, result); }

void VM_Error(VMExec*, const char* format, ...)
{
    char message[1024];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(message, sizeof message, format, arguments);
    va_end(arguments);
    if (ScriptErrors.suppressed) {
        ScriptErrors.pending = true;
    } else {
        ShowErrorReport(message);
    }
    throw VMRunEnded{};
}

void VM_Underflow(VMExec* run, const uint8_t* sp, uint64_t bytes)
{
    VM_Error(run, "VM stack underflow: %llu bytes taken where %llu remain", static_cast<unsigned long long>(bytes), static_cast<unsigned long long>(VM_Available(run, sp)));
}

uint8_t* VM_GrowStack(VMExec* run, uint8_t* sp, uint64_t bytes)
{
    const uint64_t oldSize = static_cast<uint64_t>(run->stackSize);
    // By half again at least: deep script recursion would otherwise copy the block at every step.
    auto steps = [](uint64_t size) { return (size + GrowStep - 1) / GrowStep * GrowStep; };
    if (oldSize + steps(bytes + PushMargin) > StackCap) StackOverflow_Exit();
    const uint64_t newSize = std::min(oldSize + steps(std::max(bytes + PushMargin, oldSize / 2)), StackCap);
    const uint64_t added = newSize - oldSize;
    uint8_t* block = AllocateBlock(newSize);
    if (!block) VM_Error(run, "VM stack of %llu bytes could not be allocated", static_cast<unsigned long long>(newSize));
    std::memcpy(block + added, run->stackBase, oldSize);
    const ptrdiff_t shift = block + added - run->stackBase;
    auto moved = [&](auto* pointer) {
        return reinterpret_cast<decltype(pointer)>(reinterpret_cast<uint8_t*>(pointer) + shift);
    };
    const bool argumentsInBlock = reinterpret_cast<uint8_t*>(ScriptArguments.values) >= run->stackBase
        && reinterpret_cast<uint8_t*>(ScriptArguments.values) < run->stackBase + oldSize;
    if (argumentsInBlock) ScriptArguments.values = moved(ScriptArguments.values);
    run->frame = moved(run->frame);
    run->args = moved(run->args);
    FreeBlock(run->stackBase);
    run->stackBase = block;
    run->stackSize = static_cast<int32_t>(newSize);
    return sp + shift;
}

bool VM_Exec(CCode* code, KWObjectBase* self, KWObjectBase* other, RValue* result, KWObjectBase* locals, int32_t argc, RValue* args)
{
    if (!code || !code->code) return true;
    NativeStack_Check();
    VMBuffer* buffer = code->code;
    if (const char* refusal = buffer->BuildDispatchTable()) {
        ScriptError("Bytecode of %s refused: %s", code->name ? code->name : "<unknown>", refusal);
        return false;
    }
    if (!DispatchTable_IsInstructionStart(*buffer, code->startOffset)) {
        ScriptError("Bytecode of %s refused: it starts at %d, which starts no instruction", code->name ? code->name : "<unknown>", code->startOffset);
        return false;
    }
    if (const char* refusal = DispatchTable_VerifyEntry(*buffer, code->startOffset)) {
        ScriptError("Bytecode of %s refused: %s", code->name ? code->name : "<unknown>", refusal);
        return false;
    }
    if (Startup.scriptCallTrace) DebugConsolePrintf("script = %s\n", code->name);

    const int32_t count = std::max(argc, code->argumentCount);
    const uint64_t needed = sizeof(RValue) * (static_cast<uint64_t>(count) + 1) + sizeof(VMCallFrame) + PushMargin;
    const uint64_t size = needed <= InitialStackSize ? InitialStackSize : (needed + GrowStep - 1) / GrowStep * GrowStep;
    if (size > StackCap) StackOverflow_Exit();

    VMExec run;
    run.stackBase = AllocateBlock(size);
    if (!run.stackBase) {
        ScriptError("VM stack of %llu bytes could not be allocated", static_cast<unsigned long long>(size));
        return false;
    }
    run.stackSize = static_cast<int32_t>(size);
    run.args = reinterpret_cast<RValue*>(run.stackBase + size - sizeof(RValue) * (static_cast<size_t>(count) + 1));
    if (argc > 0) std::memcpy(run.args, args, sizeof(RValue) * static_cast<size_t>(argc));
    for (int32_t i = argc; i < count; ++i) run.args[i] = RValue{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined};
    run.argc = count;
    run.self = self;
    run.other = other;
    run.code = code;
    run.buffer = buffer;
    run.instructions = buffer->instructions;
    run.frame = reinterpret_cast<uint8_t*>(run.args) - sizeof(VMCallFrame);
    VMCallFrame top{};
    top.tag = VMFrameTag | VMFrameTopFlag;
    top.callerArgc = count;
    std::memcpy(run.frame, &top, sizeof top);
    run.localsGiven = locals ? 1 : 0;
    run.locals = locals ? locals : (code->flags & 4) ? nullptr : VM_MakeLocals(code->localsCount, buffer->firstSlotLocal, buffer->localSlotCount);
    if (!run.locals) run.localsGiven = 1;

    RunScope scope(run, argc, args);
    ScriptArguments = {run.args, count};
    CurrentArrayOwner = self;
    VM_Jump(&run, code->startOffset);
    try {
        if (VMUseDebugLoop) VM_RunLoopDebug(&run, result);
        else VM_RunLoop(&run, result);
    } catch (const VMRunEnded&) {
        return false;
    }
    return true;
}
