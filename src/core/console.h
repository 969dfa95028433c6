// The runner's text consoles: log lines on the debug console, error lines on the error console.
// Each line is printed on standard output.
#pragma once

void DebugConsolePrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void ErrorConsolePrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
