// The linked stack of trace frames: every running compiled function keeps one frame on its own
// stack, pushed on entry and popped on return and on unwinding; the VM pushes one with line -1
// for each builtin it calls. Error reports and the call-stack builtin read the list from the head.
// Main thread only.
#pragma once

#include <cstdint>

struct StackTraceFrame {
    StackTraceFrame* previous;
    const char* functionName;  // the full name
    int32_t line;              // 0 at entry, then the source line; negative: no line
};

// The innermost frame; null while no compiled code runs.
extern StackTraceFrame* StackTraceHead;
