#include "core/consoles/console.h"

#include "core/data_image/data_file_format.h"
#include "core/runtime/startup_settings.h"
#include "platform/system/critical_section.h"
#include "platform/system/platform_log.h"
#include "platform/system/thread.h"

#include <cstdio>
#include <string>

// Constant-initialised: static initialisers of other files may already write on them.
constinit TConsole DebugConsole(ConsoleCopy_DebugOutput, true);
constinit TConsole ErrorConsole(ConsoleCopy_Output, true);
constinit TConsole StartupConsole(ConsoleCopy_DebugOutput, false);

namespace {

constexpr size_t ConsoleLineSize = 4096;
constexpr size_t PrintfLineSize = 1024;

// So that lines of different threads reach a copy file whole.
constinit CriticalSection copyFileLock;

void AppendToFile(const std::string& path, const char* line)
{
    if (path.empty()) return;
    CriticalSectionLock lock(&copyFileLock);
    if (std::FILE* file = std::fopen(path.c_str(), "a+")) {
        std::fputs(line, file);
        std::fclose(file);
    }
}

// Newer game data prints each "\r\n" or "\n\r" pair as one "\n".
void PrintOnStandardOutput(const char* line)
{
    if (!DataFileFormat15) {
        std::fputs(line, stdout);
        return;
    }
    char folded[ConsoleLineSize];
    size_t length = 0;
    for (const char* c = line; *c; ++c) {
        const bool pair = (c[0] == '\r' && c[1] == '\n') || (c[0] == '\n' && c[1] == '\r');
        folded[length++] = pair ? '\n' : *c;
        if (pair) ++c;
    }
    folded[length] = '\0';
    std::fputs(folded, stdout);
}

void PrintPlatformLine(const char* line)
{
    DebugConsole.Output("%s", line);
}

// The platform layers log on the debug console. Installed while statics are initialised, before
// any window or device exists to log, in the runner and in every test program alike.
struct PlatformLogForwarding {
    PlatformLogForwarding() { PlatformLog_SetSink(PrintPlatformLine); }
} platformLogForwarding;

}  // namespace

void TConsole::Output(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    OutputV(format, arguments);
    va_end(arguments);
}

void (*DebugConsoleMirror)(const char* line) = nullptr;

void TConsole::OutputV(const char* format, va_list arguments)
{
    if (format == nullptr) return;
    if (!alwaysOn_ && Startup.debugOutputFile.empty()) return;
    char line[ConsoleLineSize];
    std::vsnprintf(line, sizeof line, format, arguments);
    // Linux has no debugger output channel; standard error stands in for it.
    if (Startup.outputDebugString) std::fputs(line, stderr);
    AppendToFile(copy_ == ConsoleCopy_Output ? Startup.consoleOutputFile : Startup.debugOutputFile, line);
    PrintOnStandardOutput(line);
    std::fflush(stdout);
    if (this == &DebugConsole && DebugConsoleMirror != nullptr && ThreadIsMain()) DebugConsoleMirror(line);
}

void DebugConsolePrintf(const char* format, ...)
{
    char line[PrintfLineSize];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(line, sizeof line, format, arguments);
    va_end(arguments);
    DebugConsole.Output("%s", line);
}

void ErrorConsolePrintf(const char* format, ...)
{
    char line[PrintfLineSize];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(line, sizeof line, format, arguments);
    va_end(arguments);
    ErrorConsole.Output("%s", line);
}
