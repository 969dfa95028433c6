/*
 * Writes timed lines for the session core to a file or the debug console, and ends the process
 * when a core check fails. Each line passes through WriteLine, which reads the switches on first
 * use, so no setup call is needed.
 */
#include "net/rollback/rollback_log.h"

#include "core/consoles/console.h"
#include "core/errors/fatal_exit.h"
#include "core/errors/message_box.h"
#include "core/memory/memory_manager.h"
#include "platform/system/clock.h"
#include "platform/system/environment.h"
#include "platform/system/process.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace {

bool logRead = false;
bool logOn = false;
FILE* logFile = nullptr;
int64_t logBase = -1;

bool SwitchSet(const char* name)
{
    char* value = GetEnvUTF8(name);
    char text[1024] = {};
    if (value != nullptr) {
        std::snprintf(text, sizeof text, "%s", value);
        MemoryManager_Free(value);
    }
    return RollbackLog_SwitchValue(text);
}

void ReadSwitches()
{
    if (logRead) return;
    logRead = true;
    logOn = SwitchSet("rollback_log");
    // The file switch counts only when the log itself is on. If the file can't be opened, logFile
    // stays null and lines go to the debug console.
    if (!logOn || !SwitchSet("rollback_log_file")) return;
    char name[64];
    std::snprintf(name, sizeof name, "log-%d.log", Process_Id());
    logFile = std::fopen(name, "w");
}

void WriteLine(const char* format, va_list arguments)
{
    ReadSwitches();
    if (!logOn) return;
    int64_t now = MicrosecondClock() / 1000;
    // The first line sets time zero; one written 2345 ms later starts with "2.345 : ".
    if (logBase < 0) logBase = now;
    int64_t since = now - logBase;
    char text[1024];
    int used = std::snprintf(text, sizeof text, "%d.%03d : ", int(since / 1000), int(since % 1000));
    std::vsnprintf(text + used, sizeof text - size_t(used), format, arguments);
    if (logFile != nullptr) {
        std::fputs(text, logFile);
        // Flushed per line, because RollbackAssertFailed ends the process soon after logging.
        std::fflush(logFile);
    } else {
        DebugConsolePrintf("%s", text);
    }
}

}

bool RollbackLog_SwitchValue(const char* value)
{
    if (value == nullptr || value[0] == '\0') return false;
    if (strcasecmp(value, "true") == 0) return true;
    // Leading digits decide: "12abc" is on, while "yes" reads as 0 and is off.
    return std::strtol(value, nullptr, 10) != 0;
}

void RollbackLog(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    WriteLine(format, arguments);
    va_end(arguments);
}

void RollbackAssertFailed(const char* condition, const char* file, int line)
{
    char text[1024];
    std::snprintf(text, sizeof text, "Assertion: %s @ %s:%d (pid:%d)", condition, file, line, Process_Id());
    RollbackLog("%s\n\n\n\n", text);
    ShowMessageCaptioned("Rollback Assertion Failed", text);
    FatalExit(1);
}
