/*
 * Runs other programs without ever waiting for them: a start spawns the child, and repeated polls
 * collect its output and exit status until one returns true. Captured output travels through a
 * pipe whose read end the ChildProcess owns. A child whose object goes away while it still runs is
 * not killed; its pid moves to a list shared by the whole process, which has to be swept now and
 * then so that ended children do not stay zombies. That list has no lock, so its users must not
 * run at the same time.
 */
#include "platform/system/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string_view>

extern char** environ;

namespace {

std::vector<int> detachedChildren;

void CloseOutput(ChildProcess& child)
{
    if (child.outputFd >= 0) close(child.outputFd);
    child.outputFd = -1;
}

// Reads until the pipe is empty or closed; true at its end.
bool DrainOutput(ChildProcess& child)
{
    char block[4096];
    for (;;) {
        const ssize_t got = read(child.outputFd, block, sizeof block);
        if (got > 0) {
            // The output never grows past the cap, so this cannot wrap. With 100 bytes of room and
            // 4096 read, 100 are kept and the rest dropped; reading goes on so that a full pipe
            // does not hold up the child.
            const size_t room = kChildOutputCap - child.output.size();
            child.output.append(block, std::min(room, static_cast<size_t>(got)));
            continue;
        }
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return false;
        // Reached at end of file and on any other read error, so the caller closes the pipe in
        // both cases.
        return true;
    }
}

// True once the child has been reaped (or was never ours to reap).
bool Reap(int pid, int* exitStatus)
{
    int status = 0;
    const pid_t reaped = waitpid(pid, &status, WNOHANG);
    if (reaped == 0) return false;
    // A child that exits with 3 gives 3; one ended by a signal gives -1. When waitpid itself
    // fails, the status is left untouched.
    if (reaped == pid && exitStatus != nullptr) *exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return true;
}

struct SpawnActions {
    posix_spawn_file_actions_t actions;
    SpawnActions() { posix_spawn_file_actions_init(&actions); }
    ~SpawnActions() { posix_spawn_file_actions_destroy(&actions); }
};

// The child starts with SIGPIPE's default: the runner ignores it for its own connections, and an
// ignored signal would stay ignored across the exec.
struct SpawnAttributes {
    posix_spawnattr_t attributes;
    SpawnAttributes()
    {
        posix_spawnattr_init(&attributes);
        sigset_t brokenPipe;
        sigemptyset(&brokenPipe);
        sigaddset(&brokenPipe, SIGPIPE);
        posix_spawnattr_setsigdefault(&attributes, &brokenPipe);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    }
    ~SpawnAttributes() { posix_spawnattr_destroy(&attributes); }
};

}  // namespace

ChildProcess::~ChildProcess()
{
    CloseOutput(*this);
    // A child still running is handed to the detached list, since its pid would otherwise be lost
    // and never reaped.
    if (pid > 0 && !finished && !Reap(pid, nullptr)) ChildProcess_Detach(pid);
}

bool ChildProcess_Start(ChildProcess& child, const std::vector<std::string>& arguments, bool captureOutput, int* error)
{
    if (arguments.empty()) return false;
    int pipeEnds[2] = {-1, -1};
    if (captureOutput && pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0) {
        if (error != nullptr) *error = errno;
        return false;
    }
    SpawnActions spawn;
    posix_spawn_file_actions_addopen(&spawn.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (captureOutput)
        posix_spawn_file_actions_adddup2(&spawn.actions, pipeEnds[1], STDOUT_FILENO);
    else
        posix_spawn_file_actions_addopen(&spawn.actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    // The actions run in the order added, so the pipe is already on descriptor 1 when everything
    // from 3 up is closed.
    posix_spawn_file_actions_addclosefrom_np(&spawn.actions, 3);

    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const SpawnAttributes attributes;
    pid_t pid = -1;
    // The error comes back as the result, not in errno.
    const int result = posix_spawnp(&pid, argv[0], &spawn.actions, &attributes.attributes, argv.data(), environ);
    // The parent's copy of the write end must go, or the pipe would never reach its end after the
    // child exits.
    if (captureOutput) close(pipeEnds[1]);
    if (result != 0) {
        if (captureOutput) close(pipeEnds[0]);
        if (error != nullptr) *error = result;
        return false;
    }
    child.pid = pid;
    child.outputFd = captureOutput ? pipeEnds[0] : -1;
    child.output.clear();
    child.finished = false;
    child.exitStatus = -1;
    return true;
}

bool ChildProcess_Poll(ChildProcess& child)
{
    if (child.finished || child.pid <= 0) return true;
    // A child may close its output long before it exits, so the end of the pipe does not count as
    // finished.
    if (child.outputFd >= 0 && DrainOutput(child)) CloseOutput(child);
    if (!Reap(child.pid, &child.exitStatus)) return false;
    // Whatever the child wrote before it ended is still in the pipe.
    if (child.outputFd >= 0) {
        DrainOutput(child);
        // Closed even if the end was not reached, as a grandchild may still hold the write end
        // open.
        CloseOutput(child);
    }
    child.finished = true;
    return true;
}

void ChildProcess_Terminate(ChildProcess& child)
{
    // Once reaped, the pid may belong to another process, so a finished child is not signalled.
    // The signal only asks; polling must go on until the child is reaped.
    if (child.pid > 0 && !child.finished) kill(child.pid, SIGTERM);
}

void ChildProcess_Detach(int pid)
{
    if (pid > 0) detachedChildren.push_back(pid);
}

void ChildProcess_ReapDetached()
{
    // Each pid leaves the list as soon as it is reaped, so a reused number is not waited for
    // later.
    std::erase_if(detachedChildren, [](int pid) { return Reap(pid, nullptr); });
}

size_t ChildProcess_DetachedCount() { return detachedChildren.size(); }

bool ChildProcess_ProgramExists(const char* name)
{
    const char* path = std::getenv("PATH");
    if (name == nullptr || *name == '\0' || path == nullptr) return false;
    std::string_view rest(path);
    while (true) {
        const size_t colon = rest.find(':');
        std::string folder(rest.substr(0, colon));
        // An empty entry means the current folder: "/bin::/opt" tries /bin, then ".", then /opt.
        if (folder.empty()) folder = ".";
        const std::string candidate = folder + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return true;
        if (colon == std::string_view::npos) return false;
        rest.remove_prefix(colon + 1);
    }
}
