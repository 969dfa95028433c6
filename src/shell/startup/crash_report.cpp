/*
 * Connects the platform's crash handler to the script call stack and picks the folder for its
 * reports. Installation comes first and uses a folder named on the command line; otherwise the
 * save folder is set by a second call, once it is known.
 */
#include "shell/startup/crash_report.h"

#include "core/errors/stack_trace.h"
#include "core/runtime/startup_settings.h"
#include "io/sandbox/sandbox_folders.h"
#include "platform/system/crash_handler.h"
#include "platform/system/file_system.h"

namespace {

// Runs inside the signal handler: it only walks the frames and writes.
void WriteScriptStack(int fd)
{
    // Follows the linked frames from the head, without allocating, because little else is allowed
    // in a signal handler.
    for (const StackTraceFrame* frame = StackTraceHead; frame != nullptr; frame = frame->previous) {
        if (frame->functionName == nullptr) continue;
        CrashHandler_Write(fd, frame->functionName);
        CrashHandler_Write(fd, "\n");
    }
    if (StackTraceHead != nullptr && StackTraceHead->functionName != nullptr) {
        CrashHandler_Write(fd, "Failing function is\n");
        CrashHandler_Write(fd, StackTraceHead->functionName);
        CrashHandler_Write(fd, "\n");
    }
}

void UseFolder(const std::string& folder)
{
    FileSystem_Close(FileSystem_OpenRoot(folder.c_str(), true));
    CrashHandler_SetReportFolder(folder.c_str());
}

}  // namespace

void CrashReport_Install()
{
    // When the handler cannot be installed, the folder is left alone too.
    if (Startup.crashDumps == CrashDump_Off || !CrashHandler_Install(WriteScriptStack)) return;
    if (!Startup.minidumpDir.empty()) UseFolder(Startup.minidumpDir);
}

void CrashReport_UseSaveFolder()
{
    if (Startup.crashDumps == CrashDump_Off || !Startup.minidumpDir.empty()) return;
    UseFolder(GetSavePrePend());
}
