// A death test's child ends with exit(), so the test objects it made are never destroyed and their
// threads are never joined, which ThreadSanitizer reports as leaks. A test server that runs threads
// holds a StoppedAtExit: while the server lives, the process's exit stops it first, as its
// destructor would.
#pragma once

#include <cstdlib>
#include <functional>
#include <map>
#include <mutex>

class StoppedAtExit {
public:
    explicit StoppedAtExit(std::function<void()> stop)
    {
        const std::lock_guard lock(Mutex());
        Stops()[this] = std::move(stop);
        // Registered after the registry exists, so that the exit stops the servers before it
        // destroys the registry.
        static const bool registered = std::atexit(StopAll) == 0;
        (void)registered;
    }
    ~StoppedAtExit()
    {
        const std::lock_guard lock(Mutex());
        Stops().erase(this);
    }
    StoppedAtExit(const StoppedAtExit&) = delete;
    StoppedAtExit& operator=(const StoppedAtExit&) = delete;

private:
    static std::mutex& Mutex()
    {
        static std::mutex mutex;
        return mutex;
    }
    static std::map<StoppedAtExit*, std::function<void()>>& Stops()
    {
        static std::map<StoppedAtExit*, std::function<void()>> stops;
        return stops;
    }
    static void StopAll()
    {
        std::map<StoppedAtExit*, std::function<void()>> stops;
        {
            const std::lock_guard lock(Mutex());
            stops.swap(Stops());
        }
        for (auto& [owner, stop] : stops) stop();
    }
};
