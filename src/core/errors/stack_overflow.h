// The end of a run that recursed too deep, natively or on the VM's stack: there is no way back
// from it, and scripts cannot catch it. The native stack has a budget read at start-up on the
// main thread; every recursive runtime path compares the address of one of its locals with the
// limit, which leaves room for the report itself. Main thread only.
#pragma once

#include <cstdint>

// The lowest address the main thread's code may reach; 0 (no check) until measured.
extern uintptr_t NativeStackLimit;

// Measures the calling thread's stack: the usable part is at most 8 MiB below its top (a stack
// without limit reaches down to the heap), less a reserve for the report.
void NativeStack_InitBudget();

// Writes "Stack Overflow detected!!! exiting..." on standard error, shows the running code's name
// (the innermost trace frame's; a message box, or the error console when headless) and ends the
// process with exit code 1.
[[noreturn]] void StackOverflow_Exit();

inline void NativeStack_Check()
{
    char marker;
    if (reinterpret_cast<uintptr_t>(&marker) < NativeStackLimit) StackOverflow_Exit();
}
