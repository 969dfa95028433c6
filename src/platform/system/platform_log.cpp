/*
 * Formats each line on the caller's stack and passes it to the sink held in one atomic pointer.
 */
#include "platform/system/platform_log.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

namespace {

constexpr size_t LogLineSize = 1024;

void WriteToStandardError(const char* line)
{
    std::fputs(line, stderr);
}

// Constant-initialised: a line logged before any installation still has somewhere to go.
constinit std::atomic<PlatformLogSink> sink{WriteToStandardError};

}  // namespace

PlatformLogSink PlatformLog_SetSink(PlatformLogSink newSink)
{
    // The release half pairs with the acquire load in PlatformLog_Printf, so a thread calling the
    // new sink sees what its installer wrote before.
    return sink.exchange(newSink, std::memory_order_acq_rel);
}

void PlatformLog_Printf(const char* format, ...)
{
    char line[LogLineSize];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(line, sizeof line, format, arguments);
    va_end(arguments);
    sink.load(std::memory_order_acquire)(line);
}
