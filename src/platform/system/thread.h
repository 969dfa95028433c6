// Threads and thread-local storage. Every thread started here is either joined with ThreadJoin
// or detached with ThreadDetach; a record must stay alive until then.
#pragma once

#include <atomic>
#include <cstdint>
#include <pthread.h>

struct ThreadRecord;
using ThreadEntry = uint32_t (*)(ThreadRecord* record);

struct ThreadRecord {
    pthread_t handle{};
    uint32_t lastError = 0;
    int8_t priority = -1;
    char name[16] = {};  // Linux thread names hold 15 characters
    std::atomic<bool> running{false};  // true from start until the entry function returns
    uint64_t argument = 0;
    ThreadEntry entry = nullptr;
};

enum ThreadPriority { ThreadPriority_BelowNormal = 0, ThreadPriority_Normal = 1, ThreadPriority_TimeCritical = 2 };

// Starts entry(record) on a new thread named `name` (cut to 15 characters). Priority 0 is below
// normal, 1 normal, 2 time-critical as far as this process may raise it; other values leave it.
bool ThreadStart(ThreadRecord* record, ThreadEntry entry, uint64_t argument, const char* name, int priority);
void ThreadJoin(ThreadRecord* record);
void ThreadDetach(ThreadRecord* record);

// True on the process's main thread, the one that runs main() and the scripts.
bool ThreadIsMain();

using TlsSlot = pthread_key_t;
TlsSlot Tls_Alloc();
void Tls_Set(TlsSlot slot, void* value);
void* Tls_Get(TlsSlot slot);

// The runner's own slot; every thread started by ThreadStart clears its value before running.
void RunnerTls_Init();
void RunnerTls_Set(void* value);
void* RunnerTls_Get();

void SleepMilliseconds(uint32_t milliseconds);
// Gives the rest of the calling thread's time slice to other threads.
void ThreadYield();
