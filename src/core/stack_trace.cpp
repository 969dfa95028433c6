/*
 * Holds the global head pointer for the stack trace frames, null at start.
 */
#include "core/stack_trace.h"

StackTraceFrame* StackTraceHead = nullptr;
