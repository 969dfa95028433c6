/*
 * Gathers error messages into one text from whichever thread meets them, then prints and empties
 * it on request. The mutex has to be set before either call.
 */
#include "audio/streaming/ogg_error_log.h"

#include "core/consoles/console.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

void OggErrorLog::ReportError(const char* format, ...)
{
    char message[256];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(message, sizeof message, format, arguments);
    va_end(arguments);
    CriticalSectionLock lock(mutex);
    const size_t used = std::strlen(errorText);
    // One byte is held back for the terminator: with 2000 bytes used, 2048 - 1 - 2000 leaves room
    // for 47 more.
    const size_t length = std::min(std::strlen(message), sizeof errorText - 1 - used);
    std::memcpy(errorText + used, message, length);
    errorText[used + length] = '\0';
    hasError = true;
}

void OggErrorLog::PrintErrors(int index)
{
    CriticalSectionLock lock(mutex);
    if (hasError) {
        DebugConsolePrintf("Error (thread index %d): ", index);
        DebugConsolePrintf("%s", errorText);
        errorText[0] = '\0';
        hasError = false;
    }
}
