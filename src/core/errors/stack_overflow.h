// The end of a run that recursed too deep, natively or on the VM's stack: there is no way back
// from it, and scripts cannot catch it. The native stack has a budget read at start-up on the
// main thread; every recursive runtime path compares the address of one of its locals with the
// limit, which leaves room for the report itself. Code the debugger runs on top of a held game
// goes under a bound of its own (NativeStackBound), where going too deep ends that code alone.
// Main thread only.
#pragma once

#include <cstdint>

// The lowest address the main thread's code may reach; 0 (no check) until measured.
extern uintptr_t NativeStackLimit;

// Measures the calling thread's stack: the usable part is at most 8 MiB below its top (a stack
// without limit reaches down to the heap), less a reserve for the report.
void NativeStack_InitBudget();

// Thrown in place of the overflow's end while a NativeStackBound lives; its owner catches it.
struct NativeStackSpent {};

// While one lives, the code it bounds (a watch, a breakpoint's condition, a getter the debugger
// reads through) may go below the game's limit into the half of the report's reserve nearest it,
// so that it runs even where the game is held at the deepest it reaches; past that, or past the VM
// stack's cap, StackOverflow_Exit throws NativeStackSpent, and the game goes on. The limit is
// the game's again when the bound ends.
class NativeStackBound {
public:
    NativeStackBound();
    ~NativeStackBound();
    NativeStackBound(const NativeStackBound&) = delete;
    NativeStackBound& operator=(const NativeStackBound&) = delete;

private:
    uintptr_t outerLimit_;
    bool outerBounded_;
};

// Writes "Stack Overflow detected!!! exiting..." on standard error, shows the running code's name
// (the innermost trace frame's; a message box, or the error console when headless) and ends the
// process with exit code 1; under a NativeStackBound it throws NativeStackSpent instead.
[[noreturn]] void StackOverflow_Exit();

inline void NativeStack_Check()
{
    char marker;
    if (reinterpret_cast<uintptr_t>(&marker) < NativeStackLimit) StackOverflow_Exit();
}
