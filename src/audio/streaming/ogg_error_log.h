// Errors met on a streaming or sync thread: kept under the owner's mutex, since only the main
// thread prints, and printed there at its next tick.
#pragma once

#include "platform/system/critical_section.h"

struct OggErrorLog {
    char errorText[2048] = {};
    bool hasError = false;
    CriticalSection* mutex = nullptr;

    // Keeps a message (at most 255 characters, the whole text cut at 2 KB).
    void ReportError(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // On the main thread: prints the kept text after "Error (thread index <index>): ".
    void PrintErrors(int index);
};
