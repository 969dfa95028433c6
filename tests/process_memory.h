// The process's resident memory and its peak, read from /proc, for the tests and benchmarks that
// bound what a piece of work adds to the peak: reset the peak, read the resident size, do the
// work, read the peak again.
#pragma once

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
