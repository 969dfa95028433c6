// A program started by the tests, safe from any thread of a test program: everything the new
// process gets (its arguments, its whole environment, the program's path) is made before the fork,
// and between the fork and the exec the child calls only async-signal-safe functions, so no lock
// another thread held at the fork (the allocator's, the environment's) can stall it. It runs in a
// process group of its own with every signal at its default action, none blocked but those it is
// asked to find pending, the descriptors and the working folder it is given. The group outlives
// its first process only while a process of it does, which is how a test sees that nothing of a
// run was left behind. Every wait on it is bounded.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

extern char** environ;

// The test's own environment without the variables named in `unset`, then with those of `set`
// (the last of a name in `set` counts).
inline std::vector<std::string> ChangedEnvironment(const std::vector<std::string>& unset,
                                                   const std::vector<std::pair<std::string, std::string>>& set)
{
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        const std::string name = text.substr(0, text.find('='));
        bool dropped = false;
        for (const std::string& gone : unset) dropped = dropped || name == gone;
        for (const auto& [changed, value] : set) dropped = dropped || name == changed;
        if (!dropped) environment.push_back(text);
    }
    for (auto each = set.begin(); each != set.end(); ++each) {
        const auto later = std::find_if(each + 1, set.end(), [&](const auto& other) { return other.first == each->first; });
        if (later == set.end()) environment.push_back(each->first + "=" + each->second);
    }
    return environment;
}

struct SpawnRequest {
    // The program first; a name without a slash is looked up in the test's PATH.
    std::vector<std::string> arguments;
    std::vector<std::string> environment = ChangedEnvironment({}, {});
    std::filesystem::path folder = ".";
    // Descriptors the new process gets as its own numbers: {its descriptor, the test's}.
    std::vector<std::pair<int, int>> descriptors;
    // Signals that wait blocked across the exec, for the program to meet as it unblocks them.
    std::vector<int> pending;
};

// The path the program of `name` runs from: `name` itself when it holds a slash, else the first
// executable file of that name along the test's PATH (the name, failing at the exec, when none).
inline std::string ProgramPath(const std::string& name)
{
    if (name.find('/') != std::string::npos) return name;
    const char* path = std::getenv("PATH");
    std::istringstream folders(path != nullptr ? path : "/usr/bin:/bin");
    for (std::string folder; std::getline(folders, folder, ':');) {
        const std::string candidate = (folder.empty() ? std::string(".") : folder) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return name;
}

// The new process's id, or -1 when it could not be made (one whose exec fails ends with 127).
inline pid_t SpawnProcess(SpawnRequest request)
{
    const std::string program = ProgramPath(request.arguments.at(0));
    std::vector<char*> argv, envp;
    for (std::string& argument : request.arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    for (std::string& entry : request.environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    const std::string folder = request.folder.string();
    sigset_t blocked;
    sigemptyset(&blocked);
    for (const int signal : request.pending) sigaddset(&blocked, signal);
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    // Out of the way first, so that no descriptor is taken over before it is handed on.
    constexpr int kAside = 100;
    std::vector<int> aside(request.descriptors.size(), -1);

    const pid_t child = fork();
    if (child != 0) return child;
    setpgid(0, 0);
    for (size_t i = 0; i < aside.size(); ++i) {
        aside[i] = fcntl(request.descriptors[i].second, F_DUPFD_CLOEXEC, kAside);
        if (aside[i] < 0) _exit(127);
    }
    for (size_t i = 0; i < aside.size(); ++i) {
        if (dup2(aside[i], request.descriptors[i].first) < 0) _exit(127);
    }
    if (chdir(folder.c_str()) != 0) _exit(127);
    // An ignored signal stays ignored across an exec; a caught one comes back to its default.
    for (int signal = 1; signal < NSIG; ++signal) sigaction(signal, &byDefault, nullptr);
    sigprocmask(SIG_SETMASK, &blocked, nullptr);
    for (const int signal : request.pending) kill(getpid(), signal);
    execve(program.c_str(), argv.data(), envp.data());
    _exit(127);
}

// True once the child ended within `deadline`, its wait status in `status`.
inline bool WaitForChild(pid_t child, int& status, std::chrono::milliseconds deadline)
{
    const auto until = std::chrono::steady_clock::now() + deadline;
    while (waitpid(child, &status, WNOHANG) != child) {
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// True while the child has not ended; it is not reaped, so a later wait still gets its status.
inline bool ChildRunning(pid_t child)
{
    siginfo_t info{};
    return waitid(P_PID, id_t(child), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
}

class SpawnedProcess {
public:
    explicit SpawnedProcess(SpawnRequest request) : pid_(SpawnProcess(std::move(request))) {}

    // A process still running is killed with its group.
    ~SpawnedProcess()
    {
        if (pid_ <= 0) return;
        kill(-pid_, SIGKILL);
        if (!status_) Wait(std::chrono::seconds(10));
    }

    SpawnedProcess(const SpawnedProcess&) = delete;
    SpawnedProcess& operator=(const SpawnedProcess&) = delete;

    bool Started() const { return pid_ > 0; }
    pid_t Pid() const { return pid_; }

    // True while the process has not ended; an ended one is reaped and its status kept.
    bool Running()
    {
        if (pid_ <= 0 || status_) return false;
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) status_ = status;
        return !status_;
    }

    // True once the process ended, within `deadline`.
    bool Wait(std::chrono::milliseconds deadline)
    {
        if (pid_ <= 0) return false;
        int status = 0;
        if (!status_ && WaitForChild(pid_, status, deadline)) status_ = status;
        return status_.has_value();
    }

    void Signal(int signal) const
    {
        if (pid_ > 0 && !status_) kill(pid_, signal);
    }

    // The wait status of the ended process.
    std::optional<int> Status() const { return status_; }

    // True while a process of the group the process led is alive (checked once it was reaped).
    bool GroupLeftBehind() const { return pid_ > 0 && (kill(-pid_, 0) == 0 || errno != ESRCH); }

private:
    pid_t pid_ = -1;
    std::optional<int> status_;
};
