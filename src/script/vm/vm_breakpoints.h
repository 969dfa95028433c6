// The VM's breakpoint table: up to 256 instruction words the debugger asked to stop at, each
// patched with the break word while armed and restored while disarmed. Only the VM writes the
// words, and only at an instruction start of a code block the game holds; a block's dispatch
// table is built and checked before a breakpoint in it is first armed, and any later build or
// check of a block runs on disarmed code. Main thread only.
#pragma once

#include "script/vm/vm_run.h"

#include <cstdint>
#include <string>
#include <vector>

constexpr int32_t kBreakpointLimit = 256;

void VM_ClearBreakpoints();
// Records a breakpoint at the instruction starting at `address` with its condition (a compiled
// fragment, empty for none): false, with "Debugger: breakpoint at %llx refused\n", when the
// address starts no instruction of a known block; true without change when one is there already.
bool VM_AddBreakpoint(uint64_t address, const std::string& condition);
void VM_RemoveBreakpoint(uint64_t address);
void VM_ArmBreakpoints();
void VM_DisarmBreakpoints();
bool VM_BreakpointsArmed();
int32_t VM_BreakpointCount();

// Break operation 0: the breakpoint's condition decides whether to hold; the debugger's break
// loop holds the game; then the restored instruction runs and the breakpoints are armed again.
uint8_t* VM_Breakpoint(uint8_t* sp, VMExec* run);

// A breakpoint's condition, run by the debugger's fragment runner: true to hold. Without one
// installed every condition holds.
extern bool (*VMBreakpointCondition)(const std::string& condition);

// The string table of the debugger's fragment that runs (a watch or a condition), which its
// fragment-string pushes read; null while none runs.
extern const std::vector<std::string>* VMFragmentStrings;

// Disarms for its scope whatever was armed, so code is read as the game has it.
class BreakpointsDisarmed {
public:
    BreakpointsDisarmed();
    ~BreakpointsDisarmed();
    BreakpointsDisarmed(const BreakpointsDisarmed&) = delete;
    BreakpointsDisarmed& operator=(const BreakpointsDisarmed&) = delete;

private:
    bool rearm_;
};

// The debug loop's test before each instruction while a step is asked for: a run that reached
// another source line (by the step's rule) holds in the debugger's break loop.
void VM_DebugBeforeInstruction(VMExec* run, int32_t offset);
// The game's instructions the debug loop ran since the game last went on from a hold (or since
// the last call below): at kDebugKeepAliveInstructions it calls VM_DebugKeepAlive and starts
// again from 0. The debugger's own code counts none.
constexpr int32_t kDebugKeepAliveInstructions = 20000;
extern int32_t VMDebugInstructionCount;
// The debug loop's call every 20000 of the game's instructions: serves the link when it has not
// been served for half a second, and holds the run at `offset` when the debugger then asked for a
// pause.
void VM_DebugKeepAlive(VMExec* run, int32_t offset);
// The source line of a run's instruction at `offset` (-1 without a line table or source).
int32_t VM_SourceLineAt(const VMExec* run, int32_t offset);
// The offset of the instruction the run held in the debugger's break loop runs next; -1 while
// no run is held.
int32_t VM_HeldOffset();
// The total call depth of the run's chain: each run's depth plus one.
int32_t VM_TotalDepth(const VMExec* run);

// The debugger's services the VM gives: breakpoints, the step position, and the debug loop for
// every run while a debugger is connected.
void VM_InstallDebuggerServices();
