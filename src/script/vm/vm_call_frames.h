// Entering and leaving a script's call level inside a run: the call frame written below the
// arguments, the run switched to the callee's code and back. Inline, since the fast loop enters
// and leaves most script calls itself; vm_calls.cpp does the same after its checks.
#pragma once

#include "core/builtins/builtin_function_table.h"
#include "core/builtins/script_arguments.h"
#include "core/objects/kw_object_base.h"
#include "script/code/code.h"
#include "script/code/compiled_values.h"
#include "script/code/script.h"
#include "script/vm/dispatch_table.h"
#include "script/vm/vm_items.h"
#include "script/vm/vm_locals.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

constexpr uint32_t VMConstructorFlag = 0x80000000u;
constexpr int32_t VMNoLocalsFlag = 4;

// Releases the argument items from `at` to `end`; only the kinds RValueFree releases are loaded
// whole, found by its own single test.
inline void VM_ReleaseArguments(const uint8_t* at, const uint8_t* end)
{
    for (const uint8_t* item = at; item < end; item += sizeof(RValue)) {
        const uint32_t kind = VM_Load<uint32_t>(item + offsetof(RValue, kind)) & ValueKindMask;
        if (!KindNeedsFree(kind)) continue;
        RValue value = VM_Load<RValue>(item);
        RValueFree(&value);
    }
}

// Where the innermost level's arguments end on the stack.
[[gnu::always_inline]] inline uint8_t* VM_ArgumentsEnd(const VMExec* run)
{
    return reinterpret_cast<uint8_t*>(run->args) + sizeof(RValue) * static_cast<size_t>(run->argc);
}

// Whether none of the argument items from `at` to `end` holds anything to release: a level left
// then makes no call on the way.
[[gnu::always_inline]] inline bool VM_ArgumentsHoldNothing(const uint8_t* at, const uint8_t* end)
{
    auto holds = [](const uint8_t* item) { return KindNeedsFree(VM_Load<uint32_t>(item + offsetof(RValue, kind)) & ValueKindMask); };
    // One argument, the count most levels have, is asked without a loop.
    if (end - at == sizeof(RValue)) return !holds(at);
    for (const uint8_t* item = at; item < end; item += sizeof(RValue)) {
        if (holds(item)) return false;
    }
    return true;
}

// A code object keeps its buffer for life, and a buffer keeps its decoded instructions while a
// run is inside them (the tables go only with the data image), so a call or return that stays in
// the same code, as a recursion does, touches none of the three.
inline void VM_SwitchTo(VMExec* run, CCode* code)
{
    if (run->code == code) return;
    run->code = code;
    run->buffer = code->code;
    run->instructions = code->code->instructions;
}

// Whether a call may enter the code at once: a call noted it ready (its table built and its entry
// checked, no compiled form, no call trace to print) under the tables' current generation. A
// script's compiled form and the trace setting are fixed before its first call, so one compare
// answers for all three.
inline bool VM_IsReady(const CCode* code) { return code->readyGeneration == DispatchTableGeneration; }

// Shows the level's arguments to the builtins that read them (argument_count and the like). The
// fast loop's own calls and returns leave this to the moment it hands the run to other code: a
// script calling scripts then writes none of it.
[[gnu::always_inline]] inline void VM_ShowArguments(const VMExec* run) { ScriptArguments = {run->args, run->argc}; }

// Writes what every call frame keeps of the caller at `frame`, and moves the run onto the callee's
// code and arguments; the locals, self and other are the caller's to settle. Field by field into
// the stack: a record assembled aside and copied whole costs a stalled wide read of what was just
// written narrowly, on every call.
[[gnu::always_inline]] inline void VM_EnterArguments(VMExec* run, CCode* code, uint32_t tag, int32_t callerIndex, int32_t argc, uint8_t* frame)
{
    auto put = [frame](size_t offset, const auto& field) { std::memcpy(frame + offset, &field, sizeof field); };
    put(offsetof(VMCallFrame, tag), tag);
    put(offsetof(VMCallFrame, callerIndex), callerIndex);
    put(offsetof(VMCallFrame, callerArgc), run->argc);
    put(offsetof(VMCallFrame, callerArgsOffset), static_cast<int32_t>(reinterpret_cast<uint8_t*>(run->args) - frame));
    put(offsetof(VMCallFrame, code), run->code);
    VM_SwitchTo(run, code);
    run->frame = frame;
    run->args = reinterpret_cast<RValue*>(frame + sizeof(VMCallFrame));
    run->argc = argc;
    CurrentArrayOwner = run->self;
    run->callDepth += 1;
}

// Keeps the caller's self and other in the frame at `frame`, for a level that may change them.
[[gnu::always_inline]] inline void VM_KeepSelfAndOther(const VMExec* run, uint8_t* frame)
{
    std::memcpy(frame + offsetof(VMCallFrame, self), &run->self, sizeof run->self);
    std::memcpy(frame + offsetof(VMCallFrame, other), &run->other, sizeof run->other);
}

// The mirror of VM_KeepSelfAndOther, for a level that kept them.
[[gnu::always_inline]] inline void VM_TakeBackSelfAndOther(VMExec* run, const uint8_t* frame)
{
    std::memcpy(&run->self, frame + offsetof(VMCallFrame, self), sizeof run->self);
    std::memcpy(&run->other, frame + offsetof(VMCallFrame, other), sizeof run->other);
}

// Whether a call may enter the code at once with a frame without locals: the code is ready, keeps
// none, opens no with block and is no constructor (one compare, as VM_IsReady), and the caller
// holds none.
inline bool VM_EntersWithoutLocals(const VMExec* run, const CCode* code)
{
    return code->readyWithoutLocalsGeneration == DispatchTableGeneration && !run->locals && !run->slotCells;
}

// Enters a level that VM_EntersWithoutLocals allowed: the run's locals state, null throughout,
// stays as it is, and so do self and other, which nothing in such a level changes for longer than
// a call it makes, which restores them.
[[gnu::always_inline]] inline void VM_EnterLevelWithoutLocals(VMExec* run, CCode* code, int32_t callerIndex, int32_t argc, uint8_t* frame)
{
    VM_EnterArguments(run, code, VMFrameTag | VMFrameNoLocalsFlag, callerIndex, argc, frame);
}

// Enters a level that keeps its locals in `cells`, called by a level without a locals object:
// the caller's cells are all of its locals state the frame keeps, and the run's locals object
// stays null, as does its epoch, since no cell of a null locals object is ever met. A locals
// object the level asks for later turns the frame into the general one.
[[gnu::always_inline]] inline RValue* VM_EnterLevelWithSlotCells(VMExec* run, CCode* code, int32_t callerIndex, int32_t argc, uint8_t* frame, RValue* cells)
{
    std::memcpy(frame + offsetof(VMCallFrame, slotCells), &run->slotCells, sizeof run->slotCells);
    VM_KeepSelfAndOther(run, frame);
    VM_EnterArguments(run, code, VMFrameTag | VMFrameSlotCellsFlag, callerIndex, argc, frame);
    run->slotCells = cells;
    return cells;
}

// Writes the call frame at `frame`, just below the `argc` arguments, and switches the run to the
// code; the caller goes on at instruction `callerIndex`. Where the callee starts is the caller's
// to set: the fast loop keeps its position to itself until it leaves the loop. Returns the
// level's cells on the slot stack, or null when it took none.
[[gnu::always_inline]] inline RValue* VM_EnterLevel(VMExec* run, CCode* code, int32_t callerIndex, int32_t argc, uint8_t* frame, KWObjectBase* locals)
{
    // The slot stack is asked once: when full, it would refuse the general path as well.
    RValue* cells = nullptr;
    if (!(code->flags & (VMConstructorFlag | VMNoLocalsFlag)) && !locals && !run->locals) {
        cells = VM_TakeSlotCells(code->code->localSlotCount);
        if (cells) [[likely]] return VM_EnterLevelWithSlotCells(run, code, callerIndex, argc, frame, cells);
    } else if (!(code->flags & VMNoLocalsFlag) && !locals) {
        cells = VM_TakeSlotCells(code->code->localSlotCount);
    }
    auto put = [frame](size_t offset, const auto& field) { std::memcpy(frame + offset, &field, sizeof field); };
    put(offsetof(VMCallFrame, callerLocalsGiven), run->localsGiven);
    put(offsetof(VMCallFrame, locals), run->locals);
    put(offsetof(VMCallFrame, slotCells), run->slotCells);
    VM_KeepSelfAndOther(run, frame);
    VM_EnterArguments(run, code, VMFrameTag, callerIndex, argc, frame);
    if (code->flags & VMConstructorFlag) {
        put(offsetof(VMCallFrame, tag), VMFrameTag | VMFrameConstructorFlag);
        KWObjectBase* selfPrototype = nullptr;
        if (run->self) selfPrototype = run->self->prototype;
        put(offsetof(VMCallFrame, selfPrototype), selfPrototype);
        if (run->self) {
            if (!code->staticStruct) code->staticStruct = Statics_Create();
            run->self->SetPrototype(code->staticStruct);
        }
    }
    run->slotCells = cells;
    if (code->flags & VMNoLocalsFlag) {
        run->locals = nullptr;
        run->localsGiven = 1;
    } else if (locals) {
        run->locals = locals;
        run->localsGiven = 1;
    } else if (cells) {
        // The locals object waits until something asks for it (VM_LocalsOf).
        run->locals = nullptr;
        run->localsGiven = 1;
    } else {
        run->locals = VM_MakeLocals(code->localsCount, code->code->firstSlotLocal, code->code->localSlotCount);
        run->localsGiven = 0;
    }
    ++run->localsEpoch;
    return run->slotCells;
}

// Pads the arguments to the count the code declares, makes room for the call frame and enters the
// code at instruction `entry`; returns the new stack pointer (the frame).
[[gnu::always_inline]] inline uint8_t* VM_EnterCode(VMExec* run, CCode* code, int32_t entry, int32_t argc, uint8_t* sp, KWObjectBase* locals)
{
    const int32_t count = std::max(argc, code->argumentCount);
    const uint64_t padding = sizeof(RValue) * static_cast<uint64_t>(count - argc);
    sp = VM_Reserve(run, sp, padding + sizeof(VMCallFrame));
    if (padding) {
        std::memmove(sp - padding, sp, sizeof(RValue) * static_cast<size_t>(argc));
        sp -= padding;
        for (int32_t i = argc; i < count; ++i) VM_Store(sp + sizeof(RValue) * static_cast<size_t>(i), VM_Undefined());
    }
    uint8_t* frame = sp - sizeof(VMCallFrame);
    VM_EnterLevel(run, code, run->dispatchIndex, count, frame, locals);
    VM_ShowArguments(run);
    run->dispatchIndex = entry;
    return frame;
}

// Gives back the slot cells of a level entered by VM_EnterLevelWithSlotCells. Such a level has
// no locals object: the one it asks for turns its frame into the general one (vm_locals.cpp).
[[gnu::always_inline]] inline void VM_LeaveSlotCells(VMExec* run, const uint8_t* frame)
{
    VMFrameSlots.top = run->slotCells;
    std::memcpy(&run->slotCells, frame + offsetof(VMCallFrame, slotCells), sizeof run->slotCells);
}

// Leaves a level by what every call frame keeps of the caller, the mirror of VM_EnterArguments
// once the depth is counted down, the arguments, which end at `argumentsEnd`, are released and
// self and other are back: the caller's code and arguments back. Returns `argumentsEnd`. Field by
// field, as the call wrote them: a whole-record copy reads across the narrow writes and waits for
// them to reach the cache.
[[gnu::always_inline]] inline uint8_t* VM_LeaveArguments(VMExec* run, uint8_t* frame, uint8_t* argumentsEnd)
{
    auto get = [frame]<typename T>(size_t offset, T& field) { std::memcpy(&field, frame + offset, sizeof field); };
    CCode* code;
    get(offsetof(VMCallFrame, code), code);
    VM_SwitchTo(run, code);
    int32_t callerArgsOffset;
    get(offsetof(VMCallFrame, callerArgsOffset), callerArgsOffset);
    get(offsetof(VMCallFrame, callerArgc), run->argc);
    run->args = reinterpret_cast<RValue*>(frame + callerArgsOffset);
    run->frame = reinterpret_cast<uint8_t*>(run->args) - sizeof(VMCallFrame);
    CurrentArrayOwner = run->self;
    return argumentsEnd;
}

// Leaves a level that VM_EnterLevelWithoutLocals entered, whose frame is at `frame`, once its
// arguments are released: the run's locals state stays as it is. The caller's position is the
// caller's to take from the frame.
[[gnu::always_inline]] inline uint8_t* VM_LeaveLevelWithoutLocals(VMExec* run, uint8_t* frame, uint8_t* argumentsEnd)
{
    run->callDepth -= 1;
    return VM_LeaveArguments(run, frame, argumentsEnd);
}

// Leaves a level that VM_EnterLevelWithSlotCells entered and that asked for no locals object
// since, whose frame is at `frame`, once its arguments are released: the run's locals object
// stays null, as its caller's was. Self and other come back from the frame, since such a level
// may return from inside a with block.
[[gnu::always_inline]] inline uint8_t* VM_LeaveLevelWithSlotCells(VMExec* run, uint8_t* frame, uint8_t* argumentsEnd)
{
    VM_LeaveSlotCells(run, frame);
    VM_TakeBackSelfAndOther(run, frame);
    return VM_LeaveLevelWithoutLocals(run, frame, argumentsEnd);
}

// Leaves the innermost call level; returns the position just past its arguments, with the
// caller's position in the run. Unwinding, a damaged record only stops the clean-up (null).
[[gnu::always_inline]] inline uint8_t* VM_LeaveLevel(VMExec* run, bool unwinding)
{
    uint8_t* frame = run->frame;
    auto get = [frame]<typename T>(size_t offset, T& field) { std::memcpy(&field, frame + offset, sizeof field); };
    uint32_t tag;
    get(offsetof(VMCallFrame, tag), tag);
    uint8_t* arguments = reinterpret_cast<uint8_t*>(run->args);
    uint8_t* argumentsEnd = VM_ArgumentsEnd(run);
    // Asked in this order, a level without locals is known after its own compare.
    if (tag != (VMFrameTag | VMFrameNoLocalsFlag) && tag != (VMFrameTag | VMFrameSlotCellsFlag) && tag != VMFrameTag) [[unlikely]] {
        if (!VM_IsFrameTag(tag)) {
            if (unwinding) return nullptr;
            VM_Error(run, "VM stack damaged: call frame tag %08x", tag);
        }
        if ((tag & VMFrameConstructorFlag) && run->self) {
            KWObjectBase* selfPrototype;
            get(offsetof(VMCallFrame, selfPrototype), selfPrototype);
            run->self->SetPrototype(selfPrototype);
        }
        if (tag & VMFrameTopFlag) return argumentsEnd;
        if (tag & VMFrameTryFlag) {
            VMTryRecord* tryRecord;
            get(offsetof(VMCallFrame, tryRecord), tryRecord);
            VM_FreeTryRecords(tryRecord);
        }
    }
    run->callDepth -= 1;
    if (!(tag & VMFrameNoLocalsFlag)) {
        if (tag & VMFrameSlotCellsFlag) {
            VM_LeaveSlotCells(run, frame);
        } else {
            if (!run->localsGiven) VM_FreeLocals(run->locals);
            if (run->slotCells) VMFrameSlots.top = run->slotCells;
            get(offsetof(VMCallFrame, callerLocalsGiven), run->localsGiven);
            get(offsetof(VMCallFrame, locals), run->locals);
            get(offsetof(VMCallFrame, slotCells), run->slotCells);
            ++run->localsEpoch;
        }
    }
    VM_ReleaseArguments(arguments, argumentsEnd);
    if (!(tag & VMFrameNoLocalsFlag)) VM_TakeBackSelfAndOther(run, frame);
    get(offsetof(VMCallFrame, callerIndex), run->dispatchIndex);
    VM_LeaveArguments(run, frame, argumentsEnd);
    VM_ShowArguments(run);
    return argumentsEnd;
}
