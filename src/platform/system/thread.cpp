#include "platform/system/thread.h"

#include "platform/system/crash_handler.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

std::atomic<bool> runnerTlsAllocated{false};
TlsSlot runnerTlsSlot;

// Linux keeps a nice value per thread; lowering it needs no privilege, raising it may fail and
// then the thread simply runs at normal priority.
// The nice value belongs to the thread's kernel id, so the new thread sets its own.
void ApplyPriority(int priority)
{
    int nice;
    switch (priority) {
    case ThreadPriority_BelowNormal: nice = 1; break;
    case ThreadPriority_Normal: nice = 0; break;
    case ThreadPriority_TimeCritical: nice = -15; break;
    default: return;
    }
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), nice);
}

void* ThreadMain(void* parameter)
{
    ThreadRecord* record = static_cast<ThreadRecord*>(parameter);
    if (runnerTlsAllocated.load(std::memory_order_acquire)) Tls_Set(runnerTlsSlot, nullptr);
    ApplyPriority(record->priority);
    // The thread names itself, so the name is in place before its entry function runs.
    if (record->name[0] != '\0') pthread_setname_np(pthread_self(), record->name);
    CrashHandler_PrepareThread();
    uint32_t result = record->entry(record);
    CrashHandler_ReleaseThread();
    record->running.store(false, std::memory_order_release);
    return reinterpret_cast<void*>(static_cast<uintptr_t>(result));
}

}  // namespace

bool ThreadStart(ThreadRecord* record, ThreadEntry entry, uint64_t argument, const char* name, int priority)
{
    record->argument = argument;
    record->entry = entry;
    record->priority = static_cast<int8_t>(priority);
    std::strncpy(record->name, name ? name : "", sizeof record->name - 1);
    record->running.store(true, std::memory_order_release);
    int error = pthread_create(&record->handle, nullptr, ThreadMain, record);
    if (error != 0) {
        record->lastError = static_cast<uint32_t>(error);
        record->running.store(false, std::memory_order_release);
        return false;
    }
    return true;
}

void ThreadJoin(ThreadRecord* record)
{
    pthread_join(record->handle, nullptr);
}

void ThreadDetach(ThreadRecord* record)
{
    pthread_detach(record->handle);
}

bool ThreadIsMain()
{
    return gettid() == getpid();
}

TlsSlot Tls_Alloc()
{
    TlsSlot slot;
    pthread_key_create(&slot, nullptr);
    return slot;
}

void Tls_Set(TlsSlot slot, void* value) { pthread_setspecific(slot, value); }
void* Tls_Get(TlsSlot slot) { return pthread_getspecific(slot); }

void RunnerTls_Init()
{
    if (runnerTlsAllocated.load(std::memory_order_acquire)) return;
    runnerTlsSlot = Tls_Alloc();
    runnerTlsAllocated.store(true, std::memory_order_release);
}

void RunnerTls_Set(void* value) { Tls_Set(runnerTlsSlot, value); }
void* RunnerTls_Get() { return Tls_Get(runnerTlsSlot); }

void SleepMilliseconds(uint32_t milliseconds)
{
    timespec delay{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
    while (nanosleep(&delay, &delay) == -1 && errno == EINTR) {
    }
}

void ThreadYield()
{
    sched_yield();
}
