// Facts about the running process that only the operating system knows: where its executable
// lies and how many processors it may run on. Start-up and the job workers ask; nothing here
// keeps state.
#pragma once

#include <string>

// The absolute path of the running executable, or empty when the system cannot tell.
std::string ExecutablePath();

// The processors this process may be scheduled on (its affinity mask), at least 1.
int ProcessorCount();
