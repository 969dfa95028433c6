// The process's resident memory and its peak, read from /proc, for the tests and benchmarks that
// bound what a piece of work adds to the peak: reset the peak, read the resident size, do the
// work, read the peak again.
#pragma once

#include "platform/system/sanitized_build.h"

#include <cstdlib>
#include <fstream>
#include <string>

// A field of /proc/self/status in bytes ("VmRSS:", the resident size; "VmHWM:", its peak since the
// last reset), or 0 where /proc cannot say.
inline double StatusBytes(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0) return 1024.0 * std::atof(line.c_str() + std::string(field).size());
    return 0;
}

// Sets the resident peak back to the present size.
inline void ResetPeakMemory() { std::ofstream("/proc/self/clear_refs") << "5"; }

// What work that adds `bytes` to the resident peak in an optimised build may add in this one: the
// address sanitizer also keeps up to 256 MB of freed blocks resident (its quarantine) and pads
// every block, and the thread sanitizer keeps four bytes of shadow for each byte the program
// touches (200 MB written there grow the resident memory by 1,000 MB).
inline constexpr double SanitizedGrowth(double bytes)
{
    return kAddressSanitizedBuild ? bytes + 256e6 : kThreadSanitizedBuild ? 5 * bytes : bytes;
}
