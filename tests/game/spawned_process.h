// A program started by the tests in a process group of its own (posix_spawn, safe from any thread
// of the test), with every signal at its default action and none blocked whatever the test set
// for itself, the standard descriptors and the working folder it is given, and the test's
// environment changed by name. The group outlives its first process only while a process of it
// does, which is how a test sees that nothing of a run was left behind.
#pragma once

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

extern char** environ;

// The test's own environment without the variables named in `unset`, then with those of `set`.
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
    for (const auto& [name, value] : set) environment.push_back(name + "=" + value);
    return environment;
}

class SpawnedProcess {
public:
    // Descriptors the new process gets as its own numbers: {its descriptor, the test's}.
    using Descriptors = std::vector<std::pair<int, int>>;

    SpawnedProcess(std::vector<std::string> arguments, std::vector<std::string> environment,
                   const std::filesystem::path& folder, const Descriptors& descriptors)
    {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        for (const auto& [own, test] : descriptors) posix_spawn_file_actions_adddup2(&actions, test, own);
        posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
        posix_spawnattr_setpgroup(&attributes, 0);
        sigset_t all, none;
        sigfillset(&all);
        sigemptyset(&none);
        posix_spawnattr_setsigdefault(&attributes, &all);
        posix_spawnattr_setsigmask(&attributes, &none);
        std::vector<char*> argv, envp;
        for (std::string& argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);
        for (std::string& entry : environment) envp.push_back(entry.data());
        envp.push_back(nullptr);
        if (posix_spawnp(&pid_, argv[0], &actions, &attributes, argv.data(), envp.data()) != 0) pid_ = -1;
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
    }

    // A process still running is killed with its group.
    ~SpawnedProcess()
    {
        if (pid_ <= 0) return;
        if (!status_) {
            kill(-pid_, SIGKILL);
            Wait(std::chrono::seconds(10));
        }
        kill(-pid_, SIGKILL);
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
        const auto until = std::chrono::steady_clock::now() + deadline;
        while (Running()) {
            if (std::chrono::steady_clock::now() >= until) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return pid_ > 0;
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
