// The debugger's own code on the game as it stands, held or running: its watches, its breakpoints'
// conditions and the getters it reads struct members through. The debugger waits for such code's
// answer, so the code takes no part in the debug loop's service of the link: it meets no
// breakpoint and no step, never serves the link and is never held, and its instructions leave the
// game's count towards the next service alone. It ends however it was written: it runs in the
// reference loop under a budget of instructions and a bound of call levels below the level it
// starts at (an outer budget and bound, tighter, are kept), under the native stack's bound, with
// its errors captured and never shown. Main thread only.
#pragma once

#include <cstdint>
#include <functional>

// About a second of the reference loop: code that runs longer is taken to never end.
constexpr int64_t kDebuggerCodeInstructionBudget = 20000000;
// The levels the debugger's code may call below its own: deep enough for any watch a person
// writes, and far short of what takes the VM stack.
constexpr int32_t kDebuggerCodeCallLevels = 1024;

// How many runs of the debugger's code are open (they nest: a watch reads through a getter).
extern int32_t VMDebuggerCodeDepth;

// Runs `body`, which runs code through the VM and answers whether it ran clean, as the debugger's
// code. False when the body answered false, met an error, or went past the budget, the bound of
// levels or the native stack left to it; the game's run, errors, breakpoints and step are as they
// were either way.
bool VM_RunDebuggerCode(const std::function<bool()>& body);
