// Facts about the running process that only the operating system knows: where its executable
// lies and how many processors it may run on. Start-up and the job workers ask; nothing here
// keeps state.
#pragma once

#include <cstdint>
#include <string>

// The absolute path of the running executable, or empty when the system cannot tell.
std::string ExecutablePath();

// The processors this process may be scheduled on (its affinity mask), at least 1.
int ProcessorCount();

// The process id, as the system numbers processes.
int Process_Id();

// Whether a debugger traces this process (TracerPid in /proc/self/status is not 0).
bool Process_TracerAttached();
// Stops in the attached debugger; does nothing without one, where the trap would end the process.
void Process_BreakIntoDebugger();

// The process's own memory in bytes: its anonymous resident pages plus what is swapped out
// (RssAnon + VmSwap of /proc/self/status); -1 when they cannot be read.
int64_t Process_UsedMemoryBytes();

// The kernel's release text ("6.1.0-18-amd64"); empty when it cannot be read.
std::string SystemRelease();
