// Child processes started from an argument vector, never through a shell, so no text of a caller
// can add arguments or commands. A child gets /dev/null as its input and none of the runner's
// descriptors beyond 0 to 2; its standard output goes to a pipe the runner reads without blocking,
// or to /dev/null; SIGPIPE has its default action in it, whatever the runner does with it.
// Children are reaped by their own pid, never by waiting on any child, so one
// caller cannot take another's child.
#pragma once

#include <string>
#include <vector>

// The most output a child's pipe gives its reader; the rest is drained and dropped.
inline constexpr size_t kChildOutputCap = 64 * 1024;

struct ChildProcess {
    int pid = -1;
    int outputFd = -1;
    std::string output;
    int exitStatus = -1;  // the exit code, or -1 when it ended by a signal
    bool finished = false;

    ChildProcess() = default;
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
};

// Starts arguments[0] found on the PATH. False (errno kept in *error when given) when it could
// not start, a missing program among them: then there is no child to reap.
bool ChildProcess_Start(ChildProcess& child, const std::vector<std::string>& arguments, bool captureOutput,
                        int* error = nullptr);

// Reads what the child wrote so far and reaps it when it has ended; true once it has finished
// and its output is complete.
bool ChildProcess_Poll(ChildProcess& child);

// Asks a running child to end (SIGTERM to its own pid); it is reaped like any other.
void ChildProcess_Terminate(ChildProcess& child);

// A child nobody waits for (a browser started by a URL opener): reaped later by
// ChildProcess_ReapDetached, which each frame calls.
void ChildProcess_Detach(int pid);
void ChildProcess_ReapDetached();
size_t ChildProcess_DetachedCount();

// Whether a program of that name lies on the PATH as an executable file.
bool ChildProcess_ProgramExists(const char* name);
