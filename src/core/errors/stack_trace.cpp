/*
 * The trace list starts empty, so readers must accept a null head.
 */
#include "core/errors/stack_trace.h"

StackTraceFrame* StackTraceHead = nullptr;
