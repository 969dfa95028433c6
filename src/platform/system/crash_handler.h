// The crash report: on a fatal signal (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT) the handler
// writes the report to standard output and, when a folder is set, into a new 0600 file there,
// then ends the process with exit code 1. It runs on a 64 KiB alternate stack, so a stack
// overflow is reported too, and makes only async-signal-safe calls: everything it needs is
// prepared at install. Sanitizer builds install nothing, so the sanitizer's own report stays.
#pragma once

// Writes the lines of the report that the runner above knows (the script call stack) to the file
// descriptor; it must call only async-signal-safe functions (write).
using CrashReportLines = void (*)(int fd);

// False when nothing was installed (a sanitizer build, or the signals could not be taken).
bool CrashHandler_Install(CrashReportLines lines);
// Whether this is a sanitizer build, which installs nothing.
bool CrashHandler_Sanitized();
// The folder of the report file, named by a random UUID; an empty folder writes no file.
void CrashHandler_SetReportFolder(const char* folder);
// The report file's path, empty while no folder is set.
const char* CrashHandler_ReportPath();
// Gives the calling thread its own alternate stack once the handler is installed (ThreadStart
// calls these around every thread's entry).
void CrashHandler_PrepareThread();
void CrashHandler_ReleaseThread();
// Writes text with write(2), for report lines.
void CrashHandler_Write(int fd, const char* text);
