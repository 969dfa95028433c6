#include "core/runtime/job_worker.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

void AppendIndex(void* argument)
{
    auto* slot = static_cast<std::pair<std::vector<int>*, int>*>(argument);
    slot->first->push_back(slot->second);
}

// Enqueues `count` jobs that append their numbers first..first+count-1 to `order`.
void EnqueueNumbered(JobWorker* worker, std::vector<std::pair<std::vector<int>*, int>>& slots, int first, int count)
{
    for (int i = first; i < first + count; ++i) JobWorker_Enqueue(worker, AppendIndex, nullptr, &slots[i]);
}

void RunAll(JobWorker* worker)
{
    while (JobWorker_RunNext(worker)) {
    }
}

void WaitUntil(const std::atomic<int>& value, int expected)
{
    while (value.load() != expected) std::this_thread::yield();
}

}  // namespace

TEST(JobWorkerPool, KeepsTwoProcessorsFreeButHasAtLeastOneWorker)
{
    const std::pair<int, int> cases[] = {{1, 1}, {2, 1}, {3, 1}, {4, 2}, {10, 8}, {16, 14}};
    for (auto [processors, workers] : cases) EXPECT_EQ(JobWorkerPool_WorkerCount(processors), workers) << processors;
}

TEST(JobWorkerPool, RefusesJobsWithoutWorkersOrCallback)
{
    JobWorkerPool pool;
    EXPECT_EQ(JobWorkerPool_Submit(&pool, AppendIndex, nullptr, nullptr), -1);
    JobWorkerPool_Init(&pool, 1);
    EXPECT_EQ(JobWorkerPool_Submit(&pool, nullptr, nullptr, nullptr), -1);
    EXPECT_EQ(pool.workers[0]->pending.load(), 0);
    JobWorkerPool_Shutdown(&pool);
}

// Seven jobs fill the initial ring of 8 to its limit; the eighth doubles it and the queue keeps
// its order, also when the queued jobs had wrapped around the end of the ring.
TEST(JobWorker, GrowsItsRingWithoutReorderingJobs)
{
    for (int alreadyRun : {0, 5}) {
        JobWorkerPool pool;
        JobWorkerPool_Init(&pool, 1);
        JobWorker* worker = pool.workers[0];
        std::vector<int> order;
        std::vector<std::pair<std::vector<int>*, int>> slots;
        for (int i = 0; i < 20; ++i) slots.push_back({&order, i});
        EnqueueNumbered(worker, slots, 0, alreadyRun);
        RunAll(worker);
        order.clear();
        EnqueueNumbered(worker, slots, 0, 7);
        EXPECT_EQ(worker->ring.size(), 8u);
        EXPECT_EQ(worker->tail < worker->head, alreadyRun != 0) << "the queue wraps";
        EnqueueNumbered(worker, slots, 7, 1);
        EXPECT_EQ(worker->ring.size(), 16u);
        EXPECT_EQ(worker->pending.load(), 8);
        EXPECT_EQ(worker->peakPending, 8);
        EnqueueNumbered(worker, slots, 8, 10);
        RunAll(worker);
        std::vector<int> expected;
        for (int i = 0; i < 18; ++i) expected.push_back(i);
        EXPECT_EQ(order, expected) << "after " << alreadyRun << " jobs had run";
        JobWorkerPool_Shutdown(&pool);
    }
}

// In a pool of at most eight the workers are examined in order: the first idle one takes the
// job, else the first of the least loaded.
TEST(JobWorkerPool, SubmitsToTheFirstIdleOrLeastLoadedWorker)
{
    struct Case {
        std::vector<int> pending;
        int chosen;
    } cases[] = {
        {{0, 0, 0}, 0},
        {{2, 0, 1}, 1},
        {{2, 1, 1}, 1},
        {{3, 3, 2}, 2},
        {{1, 1, 1, 1, 1, 1, 1, 0}, 7},
    };
    std::vector<int> sink;
    std::pair<std::vector<int>*, int> slot{&sink, 0};
    for (const Case& c : cases) {
        JobWorkerPool pool;
        JobWorkerPool_Init(&pool, static_cast<int>(c.pending.size()));
        for (size_t w = 0; w < c.pending.size(); ++w)
            for (int j = 0; j < c.pending[w]; ++j) JobWorker_Enqueue(pool.workers[w], AppendIndex, nullptr, &slot);
        JobWorkerPool_Submit(&pool, AppendIndex, nullptr, &slot);
        for (size_t w = 0; w < c.pending.size(); ++w)
            EXPECT_EQ(pool.workers[w]->pending.load(), c.pending[w] + (static_cast<int>(w) == c.chosen)) << w;
        JobWorkerPool_Shutdown(&pool);
    }
}

// A pool of more than eight samples eight workers at random per job; over many jobs every
// worker is sampled.
TEST(JobWorkerPool, LargePoolsSpreadJobsOverEveryWorker)
{
    JobWorkerPool pool;
    JobWorkerPool_Init(&pool, 12);
    std::vector<int> sink;
    std::pair<std::vector<int>*, int> slot{&sink, 0};
    for (int i = 0; i < 12 * 200; ++i) JobWorkerPool_Submit(&pool, AppendIndex, nullptr, &slot);
    int total = 0;
    for (JobWorker* worker : pool.workers) {
        EXPECT_GT(worker->pending.load(), 0) << worker->index;
        total += worker->pending.load();
    }
    EXPECT_EQ(total, 12 * 200);
    JobWorkerPool_Shutdown(&pool);
}

TEST(JobWorkerPool, RunsEveryJobOnceOnTheWorkerThreads)
{
    constexpr int JobCount = 20000;
    static std::atomic<int> done;
    static std::atomic<int> runCount[JobCount];
    done = 0;
    for (std::atomic<int>& count : runCount) count = 0;
    JobWorkerPool pool;
    JobWorkerPool_Init(&pool, 4);
    JobWorkerPool_Start(&pool);
    std::vector<int> numbers(JobCount);
    int64_t lastId = -1;
    for (int i = 0; i < JobCount; ++i) {
        numbers[i] = i;
        int64_t id = JobWorkerPool_Submit(&pool, [](void* argument) {
            runCount[*static_cast<int*>(argument)].fetch_add(1);
            done.fetch_add(1);
        }, nullptr, &numbers[i]);
        EXPECT_GT(id, lastId);
        lastId = id;
    }
    WaitUntil(done, JobCount);
    for (int i = 0; i < JobCount; ++i) ASSERT_EQ(runCount[i].load(), 1) << i;
    JobWorkerPool_Shutdown(&pool);
    EXPECT_TRUE(pool.workers.empty());
}

// Shutdown stops a worker after the job it is running and joins it; jobs still queued are freed
// without running (the leak checker of the sanitizer build sees any record left behind).
TEST(JobWorkerPool, ShutdownJoinsTheThreadsAndDropsQueuedJobs)
{
    static std::atomic<int> started, finished, queuedRan;
    started = finished = queuedRan = 0;
    JobWorkerPool pool;
    JobWorkerPool_Init(&pool, 1);
    JobWorkerPool_Start(&pool);
    JobWorker* worker = pool.workers[0];
    // The first job holds the worker until shutdown has asked it to stop.
    int64_t blockingId = JobWorkerPool_Submit(&pool, [](void* argument) {
        started = 1;
        while (!static_cast<JobWorker*>(argument)->stop.load()) std::this_thread::yield();
        finished = 1;
    }, nullptr, worker);
    WaitUntil(started, 1);
    EXPECT_EQ(worker->currentJobId.load(), blockingId);
    EXPECT_EQ(worker->state.load(), JobWorker_Busy);
    for (int i = 0; i < 3; ++i) JobWorkerPool_Submit(&pool, [](void*) { queuedRan.fetch_add(1); }, nullptr, nullptr);
    JobWorkerPool_Shutdown(&pool);
    EXPECT_EQ(finished.load(), 1);
    EXPECT_EQ(queuedRan.load(), 0);
    EXPECT_TRUE(pool.workers.empty());
}

TEST(JobWorkerPool, IdleWorkersWakeForNewJobs)
{
    static std::atomic<int> done;
    done = 0;
    JobWorkerPool pool;
    JobWorkerPool_Init(&pool, 2);
    JobWorkerPool_Start(&pool);
    for (int round = 1; round <= 50; ++round) {
        for (JobWorker* worker : pool.workers)
            while (worker->state.load() != JobWorker_Idle) std::this_thread::yield();
        JobWorkerPool_Submit(&pool, [](void*) { done.fetch_add(1); }, nullptr, nullptr);
        WaitUntil(done, round);
    }
    JobWorkerPool_Shutdown(&pool);
}

TEST(JobWorkerPool, MainThreadSliceNeverAnswersBelowZero)
{
    JobWorkerPool pool;
    EXPECT_EQ(JobWorkerPool_MainThreadSlice(&pool, 0), 0);
    EXPECT_EQ(JobWorkerPool_MainThreadSlice(&pool, -5), 0);
    int64_t left = JobWorkerPool_MainThreadSlice(&pool, 1000000);
    EXPECT_LE(left, 1000000);
    EXPECT_GT(left, 0);
}
