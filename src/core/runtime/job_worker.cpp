#include "core/runtime/job_worker.h"

#include "core/consoles/console.h"
#include "platform/system/clock.h"

#include <algorithm>
#include <random>

JobWorkerPool* AssetJobPool = nullptr;

namespace {

constexpr int32_t InitialRingCapacity = 8;
constexpr int MaxExaminedWorkers = 8;

std::atomic<int64_t> nextJobId{0};

// Each submitting thread draws from its own generator, so no thread waits on another's state.
int RandomWorkerIndex(int workerCount)
{
    thread_local std::minstd_rand generator{std::random_device{}()};
    return std::uniform_int_distribution<int>(0, workerCount - 1)(generator);
}

// Called under the queue lock when the ring is one short of full. Wrapped jobs (stored before
// the head) move to just past the old end, so the queue stays in order.
void GrowRing(JobWorker* worker)
{
    int32_t oldCapacity = static_cast<int32_t>(worker->ring.size());
    worker->ring.resize(oldCapacity == 0 ? 2 : oldCapacity * 2, nullptr);
    if (worker->tail >= worker->head) return;
    std::copy_n(worker->ring.begin(), worker->tail, worker->ring.begin() + oldCapacity);
    std::fill_n(worker->ring.begin(), worker->tail, nullptr);
    worker->tail += oldCapacity;
}

JobRecord* TakeJob(JobWorker* worker)
{
    CriticalSectionLock lock(worker->queueLock);
    if (worker->pending.load(std::memory_order_acquire) == 0) return nullptr;
    JobRecord* job = worker->ring[worker->head];
    worker->ring[worker->head] = nullptr;
    worker->head = (worker->head + 1) % static_cast<int32_t>(worker->ring.size());
    worker->pending.fetch_sub(1, std::memory_order_acq_rel);
    return job;
}

void Wake(JobWorker* worker)
{
    worker->wakeups.fetch_add(1, std::memory_order_release);
    worker->wakeups.notify_one();
}

uint32_t JobWorkerThread(ThreadRecord* record)
{
    JobWorker* worker = reinterpret_cast<JobWorker*>(record->argument);
    for (;;) {
        // The wake count is read before the checks, so a job or stop that lands after them
        // changes it and the wait returns at once.
        uint32_t seen = worker->wakeups.load(std::memory_order_acquire);
        if (worker->stop.load(std::memory_order_acquire)) return 0;
        if (worker->pending.load(std::memory_order_acquire) == 0) {
            worker->state.store(JobWorker_Idle, std::memory_order_release);
            worker->wakeups.wait(seen, std::memory_order_acquire);
            continue;
        }
        worker->state.store(JobWorker_Busy, std::memory_order_release);
        JobWorker_RunNext(worker);
    }
}

void FreeWorker(JobWorker* worker)
{
    for (JobRecord* job : worker->ring) delete job;
    CriticalSectionDelete(worker->queueLock);
    delete worker;
}

}  // namespace

int JobWorkerPool_WorkerCount(int processorCount)
{
    return std::max(processorCount - 2, 1);
}

void JobWorkerPool_Init(JobWorkerPool* pool, int workerCount)
{
    for (int i = 0; i < workerCount; ++i) {
        JobWorker* worker = new JobWorker;
        worker->ring.resize(InitialRingCapacity, nullptr);
        worker->index = i;
        worker->queueLock = CriticalSectionCreate("JobWorker");
        pool->workers.push_back(worker);
    }
}

// A worker whose thread cannot start leaves the pool, so no job waits on it and no join waits
// for a thread that never was.
void JobWorkerPool_Start(JobWorkerPool* pool)
{
    std::erase_if(pool->workers, [](JobWorker* worker) {
        if (ThreadStart(&worker->thread, JobWorkerThread, reinterpret_cast<uint64_t>(worker), "Job Worker Thread",
                        ThreadPriority_Normal))
            return false;
        ErrorConsolePrintf("Unable to start a job worker thread (error %u)\n", worker->thread.lastError);
        FreeWorker(worker);
        return true;
    });
    pool->started = true;
}

void JobWorkerPool_Shutdown(JobWorkerPool* pool)
{
    if (pool->started) {
        for (JobWorker* worker : pool->workers) {
            worker->stop.store(true, std::memory_order_release);
            Wake(worker);
        }
        for (JobWorker* worker : pool->workers) ThreadJoin(&worker->thread);
    }
    for (JobWorker* worker : pool->workers) FreeWorker(worker);
    pool->workers.clear();
    pool->started = false;
}

int64_t JobWorkerPool_Submit(JobWorkerPool* pool, JobCallback callback, void* value, void* argument)
{
    int workerCount = static_cast<int>(pool->workers.size());
    if (workerCount == 0 || !callback) return -1;
    // Up to eight workers are examined: all of them in order in a small pool, a random sample
    // (repeats allowed) in a larger one. The first idle one wins, else the least loaded.
    int examined = std::min(workerCount, MaxExaminedWorkers);
    JobWorker* chosen = nullptr;
    int32_t fewestPending = 0;
    for (int i = 0; i < examined; ++i) {
        JobWorker* worker = pool->workers[workerCount <= MaxExaminedWorkers ? i : RandomWorkerIndex(workerCount)];
        int32_t pending = worker->pending.load(std::memory_order_acquire);
        if (chosen && pending >= fewestPending) continue;
        chosen = worker;
        fewestPending = pending;
        if (pending == 0) break;
    }
    return JobWorker_Enqueue(chosen, callback, value, argument);
}

int64_t JobWorker_Enqueue(JobWorker* worker, JobCallback callback, void* value, void* argument)
{
    if (!callback) return -1;
    int64_t id = nextJobId.fetch_add(1, std::memory_order_relaxed);
    JobRecord* job = new JobRecord{id, callback, value, argument};
    {
        CriticalSectionLock lock(worker->queueLock);
        int32_t pending = worker->pending.load(std::memory_order_acquire);
        if (pending >= static_cast<int32_t>(worker->ring.size()) - 1) GrowRing(worker);
        worker->ring[worker->tail] = job;
        worker->tail = (worker->tail + 1) % static_cast<int32_t>(worker->ring.size());
        worker->peakPending = std::max(worker->peakPending, pending + 1);
        worker->pending.fetch_add(1, std::memory_order_acq_rel);
    }
    Wake(worker);
    return id;
}

bool JobWorker_RunNext(JobWorker* worker)
{
    JobRecord* job = TakeJob(worker);
    if (!job) return false;
    worker->currentJobId.store(job->id, std::memory_order_release);
    job->callback(job->argument);
    worker->currentJobId.store(-1, std::memory_order_release);
    delete job;
    return true;
}

int64_t JobWorkerPool_MainThreadSlice(JobWorkerPool*, int64_t remainingMicroseconds)
{
    int64_t start = MicrosecondClock();
    return std::max<int64_t>(remainingMicroseconds - (MicrosecondClock() - start), 0);
}
