#include "core/errors/stack_overflow.h"

#include "core/consoles/console.h"
#include "core/errors/fatal_exit.h"
#include "core/errors/message_box.h"
#include "core/errors/stack_trace.h"
#include "core/runtime/startup_settings.h"
#include "platform/system/native_stack.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

uintptr_t NativeStackLimit = 0;

namespace {

constexpr size_t UsableCeiling = 8u << 20;
// Room for the report: the error report alone keeps a 32 KiB buffer on the stack.
constexpr size_t ReportReserve = 256u << 10;

}  // namespace

void NativeStack_InitBudget()
{
    const NativeStackBounds bounds = NativeStack_OfThisThread();
    const size_t usable = std::min(bounds.size, UsableCeiling);
    NativeStackLimit = usable > ReportReserve ? bounds.top - usable + ReportReserve : 0;
}

void StackOverflow_Exit()
{
    NativeStackLimit = 0;  // the report runs on what the budget kept back
    const char* name = StackTraceHead && StackTraceHead->functionName ? StackTraceHead->functionName : "<unknown>";
    std::fputs("Stack Overflow detected!!! exiting...\n", stderr);
    std::fflush(stderr);
    if (Startup.headless) {
        ErrorConsolePrintf("Stack overflow detected - %s\n", name);
    } else {
        ShowMessageCaptioned("Stack overflow...", name);
    }
    Startup.exitCode = 1;
    FatalExit(Startup.exitCode);
}
