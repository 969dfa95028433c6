// The runner's text consoles: log lines on DebugConsole, error lines on ErrorConsole, start-up
// trace lines on StartupConsole, and the TErrStreamConsole that collects a report before it is
// shown. Any thread may write on the process-wide consoles: a line is formatted once into a stack
// buffer, printed on standard output and copied where the command line asks, and a file copy is
// appended whole under a lock.
#pragma once

#include <cstdarg>
#include <cstdint>

// No console is deleted through this interface, so its destructor is not virtual: the
// process-wide consoles below then have none to run at exit, and a thread that writes a line
// while the process exits still finds them whole.
class tagIConsole {
public:
    virtual void Output(const char* format, ...) __attribute__((format(printf, 2, 3))) = 0;

protected:
    ~tagIConsole() = default;
};

// Which file a TConsole copies its lines to.
enum ConsoleCopy : int32_t {
    ConsoleCopy_Output = 0,       // the "-output" file
    ConsoleCopy_DebugOutput = 1,  // the "-debugoutput" file
};

class TConsole final : public tagIConsole {
public:
    // A console that is not always on writes only while "-debugoutput" names a file.
    constexpr TConsole(ConsoleCopy copy, bool alwaysOn) : copy_(copy), alwaysOn_(alwaysOn) {}

    void Output(const char* format, ...) override __attribute__((format(printf, 2, 3)));

private:
    void OutputV(const char* format, va_list arguments);

    ConsoleCopy copy_;
    bool alwaysOn_;
};

// A report being built: formatted text appended to one growing block of the memory manager.
class TErrStreamConsole final : public tagIConsole {
public:
    TErrStreamConsole();
    ~TErrStreamConsole();
    TErrStreamConsole(const TErrStreamConsole&) = delete;
    TErrStreamConsole& operator=(const TErrStreamConsole&) = delete;

    void Output(const char* format, ...) override __attribute__((format(printf, 2, 3)));
    const char* Text() const { return text_; }

private:
    int32_t capacity_;
    int32_t length_ = 0;
    char* text_;
};

extern TConsole DebugConsole;
// Where the debug console's lines also go, from the main thread, while set: the debugger link's
// output text while a debugger is connected.
extern void (*DebugConsoleMirror)(const char* line);
extern TConsole ErrorConsole;
extern TConsole StartupConsole;

// Each formats into a 1024-byte buffer (a longer line is cut at 1023 characters) and writes it
// on its console.
void DebugConsolePrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void ErrorConsolePrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
