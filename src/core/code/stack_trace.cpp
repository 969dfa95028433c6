/*
 * Holds the shared head of the stack trace frames, null until one is linked.
 */
#include "core/code/stack_trace.h"

StackTraceFrame* StackTraceHead = nullptr;
