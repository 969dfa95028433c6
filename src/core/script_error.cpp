/*
 * Formats a printf-style message into a fixed local buffer and prints it with a prefix on the
 * error console; it also holds the pending flag.
 */
#include "core/script_error.h"

#include "core/console.h"

#include <cstdarg>
#include <cstdio>

bool ScriptErrorPending = false;

void ScriptError(const char* format, ...)
{
    char message[1024];
    va_list arguments;
    va_start(arguments, format);
    // The size limit cuts longer messages to 1023 characters and a terminator.
    std::vsnprintf(message, sizeof message, format, arguments);
    va_end(arguments);
    ErrorConsolePrintf("ERROR!!! :: %s\n", message);
}
