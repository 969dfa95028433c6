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
// What bounded code may take of it: no report runs while a bound lives, and the rest is the
// margin for what runs between two checks and for the throw that ends the bounded code.
constexpr size_t BoundedShare = ReportReserve / 2;

// The limit under a NativeStackBound, measured with the game's; 0 (no check) with it.
uintptr_t boundedLimit = 0;
bool bounded = false;

}  // namespace

void NativeStack_InitBudget()
{
    const NativeStackBounds bounds = NativeStack_OfThisThread();
    const size_t usable = std::min(bounds.size, UsableCeiling);
    NativeStackLimit = usable > ReportReserve ? bounds.top - usable + ReportReserve : 0;
    boundedLimit = NativeStackLimit != 0 ? NativeStackLimit - BoundedShare : 0;
}

NativeStackBound::NativeStackBound() : outerLimit_(NativeStackLimit), outerBounded_(bounded)
{
    NativeStackLimit = boundedLimit;
    bounded = true;
}

NativeStackBound::~NativeStackBound()
{
    NativeStackLimit = outerLimit_;
    bounded = outerBounded_;
}

void StackOverflow_Exit()
{
    if (bounded) throw NativeStackSpent{};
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
