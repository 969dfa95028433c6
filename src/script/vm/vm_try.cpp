// The VM's side of try blocks: the records the try hooks keep on a call level, the question
// whether any run holds one, and the catch of a script exception inside one run. Between runs a
// script exception travels as a KWVSLException, which the next run out catches here.
#include "script/vm/vm_items.h"

#include "core/errors/script_exception.h"
#include "core/values/value_copy.h"
#include "script/code/code.h"
#include "script/vm/bytecode_verifier.h"
#include "script/vm/dispatch_table.h"

namespace {

uint8_t* BlockEnd(const VMExec* run) { return run->stackBase + run->stackSize; }

VMCallFrame FrameAt(const uint8_t* at) { return VM_Load<VMCallFrame>(at); }

// The frame record of the level below the one whose record is at `frame`, or null at the top level.
const uint8_t* CallerFrame(const uint8_t* frame, const VMCallFrame& record)
{
    return record.code ? frame + record.callerArgsOffset - sizeof(VMCallFrame) : nullptr;
}

bool Handles(const VMTryRecord* record) { return record && (record->catchTarget != -1 || record->finallyTarget != -1); }

// The number of levels above the one whose try block takes an exception, or -1 when no level of
// the run has one. Nothing is changed: a run without a handler is left as it stands.
int32_t LevelsAboveHandler(const VMExec* run)
{
    const uint8_t* frame = run->frame;
    for (int32_t levels = 0; frame; ++levels) {
        const VMCallFrame record = FrameAt(frame);
        if (!VM_IsFrameTag(record.tag)) return -1;
        if (Handles(VM_TryRecordOf(record))) return levels;
        frame = CallerFrame(frame, record);
    }
    return -1;
}

}  // namespace

void VM_TryHook(KWObjectBase* self, KWObjectBase* other, int32_t catchTarget, int32_t finallyTarget)
{
    VMExec* run = CurrentVMRun;
    if (!run || !run->builtinArguments) return;
    VMCallFrame record = FrameAt(run->frame);
    const uint8_t* stackAfterCall = run->builtinArguments + sizeof(RValue) * static_cast<size_t>(run->builtinArgc);
    record.tryRecord = new VMTryRecord{VM_TryRecordOf(record), self, other, static_cast<int32_t>(BlockEnd(run) - stackAfterCall), catchTarget, finallyTarget};
    record.tag |= VMFrameTryFlag;
    VM_Store(run->frame, record);
}

void VM_TryUnhook()
{
    VMExec* run = CurrentVMRun;
    if (!run) return;
    VMCallFrame record = FrameAt(run->frame);
    VMTryRecord* innermost = VM_TryRecordOf(record);
    if (!innermost) return;
    run->self = innermost->savedSelf;
    run->other = innermost->savedOther;
    record.tryRecord = innermost->previous;
    delete innermost;
    VM_Store(run->frame, record);
}

void VM_FreeTryRecords(VMTryRecord* innermost)
{
    while (innermost) {
        VMTryRecord* previous = innermost->previous;
        delete innermost;
        innermost = previous;
    }
}

bool VM_HasActiveTryBlock()
{
    for (const VMExec* run = CurrentVMRun; run; run = run->caller) {
        if (LevelsAboveHandler(run) >= 0) return true;
    }
    return false;
}

bool VM_CatchException(VMExec* run, RValue* value, uint8_t*& sp)
{
    const int32_t levels = LevelsAboveHandler(run);
    if (levels < 0) return false;
    for (int32_t i = 0; i < levels; ++i) VM_PopCallFrame(sp, run);
    // The instruction the handler's level was running: the call that led to the levels left (the
    // run is back after it), or the one that threw.
    const int32_t at = run->dispatchIndex - 1;
    VMCallFrame record = FrameAt(run->frame);
    VMTryRecord* handler = VM_TryRecordOf(record);
    // Each target serves once: a throw inside the catch goes on to the finally, and one inside the
    // finally goes outwards.
    int32_t& target = handler->catchTarget != -1 ? handler->catchTarget : handler->finallyTarget;
    const int32_t pc = target;
    target = -1;
    uint8_t* position = BlockEnd(run) - handler->stackPosition - sizeof(RValue);
    if (!DispatchTable_IsInstructionStart(*run->buffer, pc) || pc >= run->buffer->size) {
        VM_Error(run, "Try block of %s leads to %d, which starts no instruction", run->code->name ? run->code->name : "<unknown>", pc);
    }
    if (position < run->stackBase || position + sizeof(RValue) > run->frame) VM_Error(run, "Try block of %s keeps a stack position outside its level", run->code->name ? run->code->name : "<unknown>");
    if (!BytecodeVerifier_CatchFits(DispatchTable_Get(run->buffer->bytes, run->buffer->size), at, pc, static_cast<uint64_t>(run->frame - position))) {
        VM_Error(run, "Try block of %s leads to %d, whose stack differs from the one it would resume", run->code->name ? run->code->name : "<unknown>", pc);
    }
    run->self = handler->savedSelf;
    run->other = handler->savedOther;
    // The pending exception keeps its own reference for a finally that throws it on; the stack
    // takes the caught value's.
    RValue pending = *value;
    RValueCopy(&pending, value);
    RValueFree(&ScriptExceptions.pendingValue);
    ScriptExceptions.pendingValue = pending;
    ScriptExceptions.throwPending = true;
    ScriptExceptions.propagating = false;
    VM_Store(position, *value);
    *value = VM_Undefined();
    sp = position;
    VM_Jump(run, pc);
    return true;
}
