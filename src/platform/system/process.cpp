/*
 * Answers each question afresh from /proc or a system call and turns a failed query into a
 * fallback value: empty text, one processor, no tracer or -1 bytes.
 */
#include "platform/system/process.h"

#include <sched.h>
#include <signal.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

std::string ExecutablePath()
{
    std::error_code error;
    std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : path.string();
}

int ProcessorCount()
{
    // A container limited to two cores must count two, not the host's processors.
    cpu_set_t mask;
    if (sched_getaffinity(0, sizeof mask, &mask) == 0) {
        int count = CPU_COUNT(&mask);
        if (count > 0) return count;
    }
    // Reached when the affinity call fails, as it does where the kernel's mask is larger than
    // cpu_set_t.
    long online = sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? static_cast<int>(online) : 1;
}

int Process_Id() { return int(getpid()); }

bool Process_TracerAttached()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // The label is 10 characters long and stol skips the blanks after it, so a value of 0
        // answers false.
        if (line.rfind("TracerPid:", 0) == 0) return std::stol(line.substr(10)) != 0;
    }
    return false;
}

void Process_BreakIntoDebugger()
{
    if (Process_TracerAttached()) raise(SIGTRAP);
}

int64_t Process_UsedMemoryBytes()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    int64_t kilobytes = 0;
    int found = 0;
    while (std::getline(status, line)) {
        if (line.rfind("RssAnon:", 0) != 0 && line.rfind("VmSwap:", 0) != 0) continue;
        const size_t digits = line.find_first_of("0123456789");
        if (digits == std::string::npos) return -1;
        kilobytes += std::stoll(line.substr(digits));
        ++found;
    }
    // Both lines must have been found, or the sum would pass for a total while missing a part. The
    // values are in kB: 2000 and 48 give 2048 * 1024 = 2097152 bytes.
    return found == 2 ? kilobytes * 1024 : -1;
}

std::string SystemRelease()
{
    utsname names{};
    return uname(&names) == 0 ? std::string(names.release) : std::string();
}
