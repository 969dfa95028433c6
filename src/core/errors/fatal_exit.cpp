#include "core/errors/fatal_exit.h"

#include "core/gc/garbage_collector.h"

#include <cstdio>
#include <cstdlib>

namespace {

FatalExitThreadStop threadStop = nullptr;
bool exiting = false;

}  // namespace

void FatalExit_SetThreadStop(FatalExitThreadStop stop) { threadStop = stop; }

void FatalExit(int code)
{
    std::fflush(stdout);
    std::fflush(stderr);
    // A fault inside the stop itself must not stop the threads twice.
    if (exiting) std::_Exit(code);
    exiting = true;
    if (threadStop) threadStop();
    GcStopThread();
    std::exit(code);
}
