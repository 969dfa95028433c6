// Reading and writing the VM stack's items. Items are only 4-byte aligned, so every access copies
// bytes; every pop first checks that the current call level holds the bytes it takes.
#pragma once

#include "core/objects/kw_object_base.h"
#include "script/code/bytecode_words.h"
#include "script/code/code.h"
#include "script/vm/vm_run.h"

#include <cstring>

struct SharedText;

template <typename T>
inline T VM_Load(const uint8_t* at)
{
    T value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

template <typename T>
inline void VM_Store(uint8_t* at, const T& value)
{
    std::memcpy(at, &value, sizeof value);
}

template <typename T>
inline T VM_Pop(VMExec* run, uint8_t*& sp)
{
    VM_NeedItems(run, sp, sizeof(T));
    T value = VM_Load<T>(sp);
    sp += sizeof(T);
    return value;
}

// Pushes within the margin the loop keeps free before every instruction.
template <typename T>
inline uint8_t* VM_Push(uint8_t* sp, const T& value)
{
    sp -= sizeof(T);
    VM_Store(sp, value);
    return sp;
}

inline RValue VM_Undefined() { return RValue{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined}; }

// The item of a type as a value; texts move into the value. An unknown type is an execution error.
RValue VM_ReadTypedValue(VMExec* run, uint8_t*& sp, uint32_t type);

// A new string record with a copy of the text (null stays null), for string items.
SharedText* VM_NewText(const char* text);

// The static variables' struct of the running code, made on first use.
KWObjectBase* VM_Statics(VMExec* run);

// Every 4096th branch lets the window's messages through, so that a script looping without end
// leaves the window answering.
extern uint32_t VMBranchCount;
inline bool VM_BranchPumps() { return (++VMBranchCount & 0xFFF) == 0; }

// Switches the run to the instruction at another offset (the code's end included).
// Offsets are checked instruction starts, never negative, so they divide as unsigned.
inline void VM_Jump(VMExec* run, int32_t pc) { run->dispatchIndex = run->buffer->indexOfOffset[static_cast<uint32_t>(pc) / 4]; }
// The offset of the instruction being executed: the dispatch index is the run's only position.
inline int32_t VM_InstructionPc(const VMExec* run) { return run->buffer->instructionOffsets[run->dispatchIndex - 1]; }
