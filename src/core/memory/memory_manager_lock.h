// "MemoryManagerMutex": the memory manager's one recursive lock. Every allocation and free takes
// it, but those a thread's cache of small elements answers, which take it only when a batch must
// come from a pool or go back to one. Uncontended it must cost less than the allocation: it is
// taken with one exchange and released with a plain store, where the recursive pthread mutex took
// two atomic operations and two calls each way. A thread that finds it held spins up to 1,024
// pauses, as the runner's critical sections do, then yields its time slice and tries again; no
// thread sleeps on it, so releasing it never has to wake one. Between its tries a waiter pauses
// twice as long each time, up to 64 pauses: waiters that all tried again at every release kept the
// lock's line moving between cores, and four threads allocating at once then took several times
// longer. The ds containers' "DsMutex", taken by every map builtin, is a lock of this kind too.
#pragma once

#include "platform/system/thread.h"

#include <atomic>
#include <cstdint>

class ManagerLock {
public:
    void Enter()
    {
        const void* self = &threadToken;
        if (owner_.load(std::memory_order_relaxed) == self) {
            ++depth_;
            return;
        }
        for (uint32_t spins = 0, backoff = 1; held_.exchange(true, std::memory_order_acquire);) {
            do {
                for (uint32_t i = 0; i < backoff; ++i) __builtin_ia32_pause();
                spins += backoff;
                if (backoff < kMaxBackoff) backoff *= 2;
                if (spins >= kSpinCount) {
                    ThreadYield();
                    spins = 0;
                }
            } while (held_.load(std::memory_order_relaxed));
        }
        owner_.store(self, std::memory_order_relaxed);
        depth_ = 1;
    }

    void Leave()
    {
        if (--depth_ > 0) return;
        owner_.store(nullptr, std::memory_order_relaxed);
        held_.store(false, std::memory_order_release);
    }

private:
    static constexpr uint32_t kSpinCount = 1024;
    static constexpr uint32_t kMaxBackoff = 64;
    // Its address names the calling thread.
    static inline thread_local char threadToken;

    std::atomic<bool> held_{false};
    std::atomic<const void*> owner_{nullptr};
    uint32_t depth_ = 0;  // touched only by the holder
};

// Holds the manager's lock for the guard's scope.
class ManagerLockHold {
public:
    explicit ManagerLockHold(ManagerLock& lock) : lock_(lock) { lock_.Enter(); }
    ~ManagerLockHold() { lock_.Leave(); }
    ManagerLockHold(const ManagerLockHold&) = delete;
    ManagerLockHold& operator=(const ManagerLockHold&) = delete;

private:
    ManagerLock& lock_;
};
