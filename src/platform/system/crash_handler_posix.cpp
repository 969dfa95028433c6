/*
 * Turns a fatal signal into a written report and an exit. Installing stores the callback, makes
 * the UUID, loads the unwinder and gives the calling thread its alternate stack before the
 * handlers are registered; the report folder can be set only after that, since the path needs the
 * UUID. The handler then reads this prepared global state without locks. Other threads get their
 * stacks through the prepare and release pair.
 */
#include "platform/system/crash_handler.h"

#include "platform/system/sanitized_build.h"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/random.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

constexpr size_t kAlternateStackBytes = 64 * 1024;
constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr int kTraceDepth = 64;

std::atomic<bool> installed{false};
CrashReportLines reportLines = nullptr;
char uuidText[37] = {};
char reportPath[4096] = {};
thread_local void* threadStack = nullptr;

void MakeUuid()
{
    uint8_t bytes[16] = {};
    if (getrandom(bytes, sizeof bytes, 0) != ssize_t(sizeof bytes)) {
        for (size_t i = 0; i < sizeof bytes; ++i) bytes[i] = uint8_t(std::rand());
    }
    // The top bits mark a random (version 4) UUID: byte 6 becomes 0x4?, byte 8 becomes 0x80 to
    // 0xBF. For example 0xAB turns into 0x4B in byte 6.
    bytes[6] = uint8_t((bytes[6] & 0x0F) | 0x40);
    bytes[8] = uint8_t((bytes[8] & 0x3F) | 0x80);
    static constexpr char kDigits[] = "0123456789abcdef";
    size_t at = 0;
    for (size_t i = 0; i < sizeof bytes; ++i) {
        // 32 digits, 4 hyphens and the terminator fill the 37 bytes of `uuidText` exactly.
        if (i == 4 || i == 6 || i == 8 || i == 10) uuidText[at++] = '-';
        uuidText[at++] = kDigits[bytes[i] >> 4];
        uuidText[at++] = kDigits[bytes[i] & 0xF];
    }
    uuidText[at] = 0;
}

// "%08x" and "%p" by hand into the caller's stack buffer.
char* Hex(uintptr_t value, int minimumDigits, char* end)
{
    *--end = 0;
    // Digits are written backwards from `end`, lowest first, so the returned pointer lies inside
    // the buffer. Signal 11 with 8 digits gives "0000000b", and zero still gives one digit. The
    // buffer must hold 16 digits and the terminator for a 64-bit value.
    int digits = 0;
    do {
        *--end = "0123456789abcdef"[value & 0xF];
        value >>= 4;
        ++digits;
    } while (value != 0 || digits < minimumDigits);
    return end;
}

void WriteReport(int fd, int signal, void* address, void* const* trace, int depth)
{
    CrashHandler_Write(fd, "\nException detected during headless!\nVSL stack frame is!\n");
    if (reportLines != nullptr) reportLines(fd);
    char code[24], where[24];
    CrashHandler_Write(fd, "Exception happened code=");
    CrashHandler_Write(fd, Hex(uintptr_t(signal), 8, code + sizeof code));
    CrashHandler_Write(fd, " address=0x");
    CrashHandler_Write(fd, Hex(uintptr_t(address), 1, where + sizeof where));
    CrashHandler_Write(fd, "\n");
    // This variant writes straight to the descriptor; backtrace_symbols would allocate memory,
    // which a crashed heap may not survive.
    if (trace != nullptr) backtrace_symbols_fd(trace, depth, fd);
}

void OnFatalSignal(int signal, siginfo_t* info, void*)
{
    void* trace[kTraceDepth];
    const int depth = backtrace(trace, kTraceDepth);
    // Standard output comes first and without the trace, so this report is out before the file is
    // tried.
    WriteReport(STDOUT_FILENO, signal, info->si_addr, nullptr, 0);
    if (reportPath[0] != 0) {
        // O_EXCL keeps an existing report: a second thread that crashes meanwhile cannot open the
        // file and reports on standard output only.
        const int file = open(reportPath, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (file >= 0) {
            WriteReport(file, signal, info->si_addr, trace, depth);
            close(file);
            CrashHandler_Write(STDOUT_FILENO, "Crash report written to ");
            CrashHandler_Write(STDOUT_FILENO, reportPath);
            CrashHandler_Write(STDOUT_FILENO, "\n");
        }
    }
    // _exit runs no atexit handlers or destructors, which could touch the broken state.
    _exit(1);
}

}  // namespace

void CrashHandler_Write(int fd, const char* text)
{
    size_t left = std::strlen(text);
    while (left > 0) {
        const ssize_t written = write(fd, text, left);
        if (written <= 0) return;
        text += written;
        left -= size_t(written);
    }
}

bool CrashHandler_Sanitized() { return kAddressSanitizedBuild || kThreadSanitizedBuild; }

bool CrashHandler_Install(CrashReportLines lines)
{
    if (CrashHandler_Sanitized()) return false;
    reportLines = lines;
    MakeUuid();
    // The first backtrace() loads the unwinder, which must not happen inside the handler.
    void* warmUp[1];
    backtrace(warmUp, 1);
    // Must come before CrashHandler_PrepareThread, which does nothing while this flag is unset.
    installed.store(true);
    CrashHandler_PrepareThread();
    struct sigaction action {};
    action.sa_sigaction = OnFatalSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    bool all = true;
    // sigaction stands before `&& all`, so a failure for one signal does not stop the others from
    // being tried.
    for (int signal : kSignals) all = sigaction(signal, &action, nullptr) == 0 && all;
    return all;
}

void CrashHandler_SetReportFolder(const char* folder)
{
    // Cleared first, so a null, empty or overlong folder leaves reporting to a file switched off.
    reportPath[0] = 0;
    if (folder == nullptr || folder[0] == 0 || uuidText[0] == 0) return;
    const size_t length = std::strlen(folder);
    const bool separated = folder[length - 1] == '/';
    // Room for a slash, the UUID with its terminator and ".txt": 42 bytes, so a folder of up to
    // 4053 bytes is accepted.
    if (length + 1 + sizeof uuidText + 4 >= sizeof reportPath) return;
    std::strcpy(reportPath, folder);
    if (!separated) std::strcat(reportPath, "/");
    std::strcat(reportPath, uuidText);
    std::strcat(reportPath, ".txt");
}

const char* CrashHandler_ReportPath() { return reportPath; }

void CrashHandler_PrepareThread()
{
    if (!installed.load() || threadStack != nullptr) return;
    threadStack = std::malloc(kAlternateStackBytes);
    if (threadStack == nullptr) return;
    stack_t stack{};
    stack.ss_sp = threadStack;
    stack.ss_size = kAlternateStackBytes;
    if (sigaltstack(&stack, nullptr) != 0) {
        std::free(threadStack);
        threadStack = nullptr;
    }
}

void CrashHandler_ReleaseThread()
{
    if (threadStack == nullptr) return;
    stack_t off{};
    off.ss_flags = SS_DISABLE;
    // The stack is disabled before it is freed; otherwise a later signal would run on released
    // memory.
    sigaltstack(&off, nullptr);
    std::free(threadStack);
    threadStack = nullptr;
}
