#include "core/console.h"

#include <cstdarg>
#include <cstdio>

namespace {

// Lines are formatted into a 1024-byte buffer, so a longer line is cut at 1023 characters.
void ConsoleOutput(const char* format, va_list arguments)
{
    char line[1024];
    std::vsnprintf(line, sizeof line, format, arguments);
    std::fputs(line, stdout);
    std::fflush(stdout);
}

}  // namespace

void DebugConsolePrintf(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    ConsoleOutput(format, arguments);
    va_end(arguments);
}

void ErrorConsolePrintf(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    ConsoleOutput(format, arguments);
    va_end(arguments);
}
