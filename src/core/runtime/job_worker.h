// The job workers: a few "Job Worker Thread" threads that run short jobs (a callback with one
// argument) for work that must not block the main thread, such as texture reads and decodes.
// Each worker owns a ring of job records under its "JobWorker" lock; a job runs once, on one
// worker, after every job submitted to that worker before it, and its record is freed as soon
// as its callback returns. The pool lives from start-up until JobWorkerPool_Shutdown joins it.
#pragma once

#include "platform/system/critical_section.h"
#include "platform/system/thread.h"

#include <atomic>
#include <cstdint>
#include <vector>

using JobCallback = void (*)(void* argument);

struct JobRecord {
    int64_t id;
    JobCallback callback;
    void* value;  // kept with the job, never passed to the callback
    void* argument;
};

enum JobWorkerState { JobWorker_Busy = 1, JobWorker_Idle = 2 };

struct JobWorker {
    ThreadRecord thread;
    std::vector<JobRecord*> ring;  // circular; its size is the capacity
    int32_t head = 0;              // the next job to run
    int32_t tail = 0;              // where the next job is stored
    std::atomic<int32_t> pending{0};
    int32_t peakPending = 0;
    int32_t index = 0;
    std::atomic<int32_t> state{JobWorker_Idle};
    std::atomic<int64_t> currentJobId{-1};
    CriticalSection* queueLock = nullptr;
    std::atomic<bool> stop{false};
    std::atomic<uint32_t> wakeups{0};  // bumped after every enqueue and at stop; an idle worker waits on it
};

struct JobWorkerPool {
    std::vector<JobWorker*> workers;
    bool started = false;
};

// The pool that decodes images and reads the game's files off the main thread; null until
// start-up makes one.
extern JobWorkerPool* AssetJobPool;

// The processors minus the two that the main thread and the rest of the runner use, at least 1.
int JobWorkerPool_WorkerCount(int processorCount);

// Creates `workerCount` workers, each with a ring of 8; no thread runs yet.
void JobWorkerPool_Init(JobWorkerPool* pool, int workerCount);
void JobWorkerPool_Start(JobWorkerPool* pool);
// Stops every worker after the job it is running, joins the threads, frees the jobs that never
// ran (without calling them) and every worker. The pool is then empty and may be made again.
void JobWorkerPool_Shutdown(JobWorkerPool* pool);

// Hands the job to an idle worker or the least loaded of those examined; -1 when the pool has
// no workers or no callback is given.
int64_t JobWorkerPool_Submit(JobWorkerPool* pool, JobCallback callback, void* value, void* argument);
int64_t JobWorker_Enqueue(JobWorker* worker, JobCallback callback, void* value, void* argument);
// Runs the worker's next job on the calling thread, if it has one; false when it had none.
bool JobWorker_RunNext(JobWorker* worker);

// The frame driver's slice before it waits for the next frame: does no work and answers the
// remaining microseconds less the time spent here, never below 0.
int64_t JobWorkerPool_MainThreadSlice(JobWorkerPool* pool, int64_t remainingMicroseconds);
