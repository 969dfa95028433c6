// The platform layers' log lines. The platform cannot reach the runner's consoles, so its lines
// go to a sink: the debug console installs one while statics are initialised (core/consoles);
// until a sink is installed, and in programs without the consoles, lines go to standard error.
#pragma once

// Takes one finished line, newline included.
using PlatformLogSink = void (*)(const char* line);

// Installs `sink` (never null) and returns the one it replaces.
PlatformLogSink PlatformLog_SetSink(PlatformLogSink sink);

// Formats into a 1024-byte buffer (a longer line is cut at 1023 characters), as
// DebugConsolePrintf does, and hands the line to the sink.
void PlatformLog_Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
