// The bytecode VM: the record of one run, the call-frame records on its stack, the handler type
// and the entry points. A run's stack is one block growing toward lower addresses; a script
// called inside the run keeps its arguments and a call-frame record on the same block. Items
// keep their native widths (4, 8 or 16 bytes). Main thread only.
#pragma once

#include "core/values/value.h"

#include <cstdint>

class CCode;
class CScript;
class KWObjectBase;
class VMBuffer;
struct VMExec;
struct VMInstruction;

// A handler takes the instruction word, the stack pointer and the operand, and returns the new
// stack pointer.
using VMHandler = uint8_t* (*)(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExec* run);

// A call frame's tag: a fixed pattern and the flags of what leaving the level must do besides the
// common, so that leaving a common level asks one question.
constexpr uint32_t VMFrameTag = 0xAABBCCD0;
// A constructor's level, whose leaving gives self back its prototype.
constexpr uint32_t VMFrameConstructorFlag = 1;
// A level whose try hook ran: its record's `tryRecord` is its innermost try block (or null after
// the last unhook); without the flag that field was never written.
constexpr uint32_t VMFrameTryFlag = 2;
// The run's own record below its first level's arguments, which no leaving passes.
constexpr uint32_t VMFrameTopFlag = 4;
// A level whose code keeps no locals, called by a level that holds none: neither level's locals
// were saved, and the run's locals state stayed as it was, cells met included.
constexpr uint32_t VMFrameNoLocalsFlag = 8;
// A level that keeps its locals in slot cells, called by a level without a locals object: only
// the caller's cells were saved, and the run's locals object stays null unless the level asks
// for its own.
constexpr uint32_t VMFrameSlotCellsFlag = 32;
constexpr uint32_t VMFrameFlags = VMFrameConstructorFlag | VMFrameTryFlag | VMFrameTopFlag | VMFrameNoLocalsFlag | VMFrameSlotCellsFlag;
// The flags take bits the pattern leaves clear.
static_assert((VMFrameTag & VMFrameFlags) == 0);
inline bool VM_IsFrameTag(uint32_t tag) { return (tag & ~VMFrameFlags) == VMFrameTag; }

// The free bytes every instruction may push without asking for room.
constexpr uint64_t VMPushMargin = 1024;

// A try block of a call level, innermost first; made by @@try_hook@@, freed by @@try_unhook@@
// or with its level.
struct VMTryRecord {
    VMTryRecord* previous;
    KWObjectBase* savedSelf;
    KWObjectBase* savedOther;
    int32_t stackPosition;  // from the block's end: where the stack stood before the hook's call
    int32_t catchTarget;    // code offsets, -1 for none
    int32_t finallyTarget;
};

// Just below the arguments of each call level, so that the caller's record is found from where
// its arguments start. The caller's arguments are found from the record itself, a distance the
// block's growth keeps. The size is kept a multiple of 16 so that the arguments above a record
// stay as aligned as the record.
struct alignas(16) VMCallFrame {
    uint32_t tag;
    int32_t callerIndex;  // the caller's position: the number of the instruction after the call
    int32_t callerArgc;
    int32_t callerLocalsGiven;  // as `locals`
    int32_t callerArgsOffset;  // where the caller's arguments start, counted from this record
    KWObjectBase* self;           // written unless the tag says no locals: such a level changes
    KWObjectBase* other;          // neither
    CCode* code;  // null in the run's top-level record
    KWObjectBase* locals;         // written unless the tag says no locals or slot cells
    RValue* slotCells;            // the caller's cells on the slot stack, or null; unless the tag says no locals
    KWObjectBase* selfPrototype;  // self's prototype before a constructor call; written by those alone
    VMTryRecord* tryRecord;       // this level's innermost try block; written once the tag says so
};
static_assert(sizeof(VMCallFrame) % 16 == 0);

inline VMTryRecord* VM_TryRecordOf(const VMCallFrame& record) { return (record.tag & VMFrameTryFlag) ? record.tryRecord : nullptr; }

struct VMExec {
    VMExec* callee = nullptr;
    VMExec* caller = nullptr;
    uint8_t* stackBase = nullptr;
    int32_t localsGiven = 1;  // 0 only while `locals` is the level's own, never null, freed with it
    // Null until the level's locals object is asked for (VM_LocalsOf), while its slot locals live
    // in `slotCells`; null for good in code that keeps no locals.
    KWObjectBase* locals = nullptr;
    // The level's cells on the slot stack (vm_locals.h), kept until the level ends; null when it
    // took none.
    RValue* slotCells = nullptr;
    KWObjectBase* self = nullptr;
    KWObjectBase* other = nullptr;
    CCode* code = nullptr;
    RValue* args = nullptr;
    int32_t argc = 0;
    uint8_t* frame = nullptr;
    VMBuffer* buffer = nullptr;  // the running code's bytecode, with its table and positions
    int32_t stackSize = 0;
    int32_t dispatchIndex = 0;
    int32_t callDepth = 0;
    int32_t outerDepth = 0;  // the levels of the runs below this one: each one's callDepth and one
    const VMInstruction* instructions = nullptr;  // the buffer's, read by the fast loop
    bool returned = false;  // `ret` at the run's own level left the result on the stack
    uint8_t* builtinArguments = nullptr;  // where the builtin being called found its arguments
    int32_t builtinArgc = 0;
    // The cells of `locals` met so far, by id. A locals object keeps its cells where they are
    // until it is freed, and every change of `locals` moves to a new epoch, which empties this.
    struct LocalCell {
        uint32_t epoch;
        int32_t id;
        RValue* cell;
    };
    static constexpr uint32_t LocalCellCount = 16;
    LocalCell localCells[LocalCellCount] = {};
    uint32_t localsEpoch = 1;
};

// The run being executed, or null.
extern VMExec* CurrentVMRun;

// Start-up, on the main thread: measures the native stack budget every run checks.
void VM_Init();

// Runs a code object's bytecode to its end. `result` (may be null) receives the value `ret` left;
// `locals` may be null (the run then makes its own); the arguments are written back. False when
// an error ended the run (reported, or left pending while errors are suppressed).
bool VM_Exec(CCode* code, KWObjectBase* self, KWObjectBase* other, RValue* result, KWObjectBase* locals, int32_t argc, RValue* args);

// The per-instruction loop and the reference loop that dispatches by opcode; both run the same
// handlers and give the same results.
void VM_RunLoop(VMExec* run, RValue* result);
void VM_RunLoopDebug(VMExec* run, RValue* result);
// Forces the reference loop for every run (the debugger link turns it on).
extern bool VMUseDebugLoop;
// The instructions the reference loop may still run, across every run, or -1 for no limit. At 0
// each further instruction ends its run with an error: the debugger's own code runs under a
// budget (VM_RunDebuggerCode), so that a watch that never ends answers and the game goes on.
extern int64_t VMInstructionsLeft;
// The deepest level the reference loop lets a run's instruction run at, counted over every run
// (outerDepth and callDepth), or -1 for no bound. An instruction deeper ends its run with an
// error: the debugger's own code runs under a bound, so that a watch that recurses without end
// answers before the recursion takes the VM stack, and the game goes on.
extern int32_t VMCallDepthLimit;
// The bad-references setting (debug_event "VMBadRefsIgnore" and "VMBadRefsCrash"): while on, a
// read through an undefined or unset target gives undefined, and such a write, a container
// write and a call of a value that is no method are skipped without an error. Off at each game
// start.
extern bool VMBadReferencesIgnored;
// The fast loop's walk from the run's position: returns at the end of the run's own code, or
// leaves by a throw with the position of the instruction that threw written back.
uint8_t* VM_RunInstructions(VMExec* run, uint8_t* sp);
// The end of a called script's code: its level is left with the result 0.
uint8_t* VM_EndOfCode(VMExec* run, uint8_t* sp);

// The VM's runtime error: reported with the call stack; the run ends.
[[noreturn]] void VM_Error(VMExec* run, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Makes room for `bytes` more below sp, growing the block when needed; returns sp in the block.
uint8_t* VM_GrowStack(VMExec* run, uint8_t* sp, uint64_t bytes);
inline uint8_t* VM_Reserve(VMExec* run, uint8_t* sp, uint64_t bytes)
{
    return static_cast<uint64_t>(sp - run->stackBase) >= bytes + VMPushMargin ? sp : VM_GrowStack(run, sp, bytes);
}
// The bytes between sp and the current frame record: what the current level may pop.
inline uint64_t VM_Available(const VMExec* run, const uint8_t* sp) { return static_cast<uint64_t>(run->frame - sp); }
// Refuses a pop of more than the current level holds.
[[noreturn]] void VM_Underflow(VMExec* run, const uint8_t* sp, uint64_t bytes);
inline void VM_NeedItems(VMExec* run, const uint8_t* sp, uint64_t bytes)
{
    if (VM_Available(run, sp) < bytes) VM_Underflow(run, sp, bytes);
}

// Starts a script inside the run: pads its arguments, writes its call frame and switches to its
// code; returns the new stack pointer.
uint8_t* VM_CallScript(CScript* script, int32_t argc, uint8_t* sp, VMExec* run, KWObjectBase* locals);
// Leaves the innermost script call without a result; returns the position just past its arguments.
uint8_t* VM_PopCallFrame(uint8_t* sp, VMExec* run);
// The same while a run unwinds: null, and nothing changed, at a damaged frame record.
uint8_t* VM_PopCallFrameUnwinding(VMExec* run);

// The most locals a call keeps in variable slots (vm_locals.h makes and frees a call's locals).
constexpr int32_t VMLocalSlotLimit = 16;

// The locals object of the run's current level, made now from its slot cells when the level has
// not needed one so far; null for code that keeps no locals.
KWObjectBase* VM_MakeLocalsFromSlots(VMExec* run);
inline KWObjectBase* VM_LocalsOf(VMExec* run) { return run->locals || !run->slotCells ? run->locals : VM_MakeLocalsFromSlots(run); }

// The try hooks of the current run's current level: enter a try block whose handlers are at the
// code offsets given (-1 for none), and leave the innermost one. Outside a run they do nothing.
void VM_TryHook(KWObjectBase* self, KWObjectBase* other, int32_t catchTarget, int32_t finallyTarget);
void VM_TryUnhook();
// Frees a level's try records, from its innermost outward.
void VM_FreeTryRecords(VMTryRecord* innermost);
// A script exception met by the run: true, with sp at the handler, when a try block of this run
// takes it (the levels above it are left, the value is pushed for the catch); false otherwise.
bool VM_CatchException(VMExec* run, RValue* value, uint8_t*& sp);

// The handler of each opcode, and the fast forms the dispatch table picks per instruction.
extern const VMHandler VMOpcodeHandlers[32];
uint8_t* VM_ConvIntToVariable(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExec* run);
uint8_t* VM_PopLocalFast(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExec* run);
// A read of a local without index: the cell copied, or the general read when it is not plainly set.
uint8_t* VM_PushLocalFast(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExec* run);
// A read of an argument slot of the running code (no enclosing level, no index).
uint8_t* VM_PushArgumentFast(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExec* run);
uint8_t* VM_CallBuiltinFast(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExec* run);
uint8_t* VM_CallScriptFast(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExec* run);
// A call of the script with function id `id` (scripts start at 100000).
uint8_t* VM_CallScriptById(VMExec* run, uint8_t* sp, int32_t id, int32_t argc);

// Whether a binary operator in this mode follows the rule-based family, whose result is a value.
bool VM_IsRuleBased(uint32_t opcode, uint32_t mode);

// The handlers of each family, by opcode.
uint8_t* VM_DoPush(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExec* run);
uint8_t* VM_PushVariable(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExec* run);
uint8_t* VM_DoPushLocal(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExec* run);
uint8_t* VM_DoPushGlobal(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExec* run);
uint8_t* VM_DoPushBuiltin(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExec* run);
uint8_t* VM_DoPushShort(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExec* run);
uint8_t* VM_DoPop(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExec* run);
uint8_t* VM_DoDup(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExec* run);
uint8_t* VM_DoConv(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExec* run);
uint8_t* VM_DoBinary(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExec* run);
uint8_t* VM_DoNeg(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExec* run);
uint8_t* VM_DoNot(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExec* run);
uint8_t* VM_DoSet(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExec* run);
uint8_t* VM_DoBranch(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExec* run);
uint8_t* VM_DoCall(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExec* run);
uint8_t* VM_DoReturn(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExec* run);
uint8_t* VM_DoExit(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExec* run);
uint8_t* VM_DoWithBegin(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExec* run);
// The form the type check picks where the target -9 and the value it names were pushed before.
uint8_t* VM_DoWithBeginOverValue(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExec* run);
uint8_t* VM_DoWithNext(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExec* run);
uint8_t* VM_DoPopNull(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExec* run);
