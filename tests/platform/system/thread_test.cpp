/*
 * Runs real threads through ThreadStart and ThreadJoin and checks what they leave behind. An entry
 * function reaches its test's data through an address carried in record->argument, while the
 * captureless lambdas use function-local statics instead. Results are read after ThreadJoin, so
 * the locals a worker writes to are still alive.
 */
#include "platform/system/critical_section.h"
#include "platform/system/thread.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

uint32_t ReadOwnName(ThreadRecord* record)
{
    // A Linux thread name holds 15 characters and a terminator, so the 17 of "Job Worker Thread"
    // come back as "Job Worker Thre".
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    *reinterpret_cast<bool*>(record->argument) = std::strcmp(name, "Job Worker Thre") == 0;
    return 7;
}

struct Counter {
    CriticalSection* section;
    int value;
};

uint32_t CountUnderLock(ThreadRecord* record)
{
    Counter* counter = reinterpret_cast<Counter*>(record->argument);
    for (int i = 0; i < 100000; ++i) {
        CriticalSectionLock outer(counter->section);
        CriticalSectionLock inner(counter->section);  // re-entry by the owner
        ++counter->value;
    }
    return 0;
}

}  // namespace

TEST(ThreadStart, RunsTheEntryWithItsArgumentAndLongNamesAreCut)
{
    bool nameMatched = false;
    ThreadRecord record;
    ASSERT_TRUE(ThreadStart(&record, ReadOwnName, reinterpret_cast<uint64_t>(&nameMatched), "Job Worker Thread", 5));
    ThreadJoin(&record);
    EXPECT_FALSE(record.running.load());
    EXPECT_TRUE(nameMatched);
}

TEST(CriticalSection, IsRecursiveAndExcludesOtherThreads)
{
    Counter counter{CriticalSectionCreate("TestMutex"), 0};
    ThreadRecord threads[4];
    for (int priority = 0; priority < 4; ++priority)
        ASSERT_TRUE(ThreadStart(&threads[priority], CountUnderLock, reinterpret_cast<uint64_t>(&counter), "Counter", priority));
    for (ThreadRecord& thread : threads) ThreadJoin(&thread);
    // 4 threads times 100000 increments; the value is a plain int, so increments lost without
    // exclusion would lower the total.
    EXPECT_EQ(counter.value, 400000);
    CriticalSectionDelete(counter.section);
}

TEST(RunnerTls, StartsClearOnEveryNewThread)
{
    RunnerTls_Init();
    int marker = 0;
    RunnerTls_Set(&marker);
    // Starts non-null, so the nullptr expected below can only have been written by the worker.
    static void* seen = &marker;
    ThreadRecord record;
    ASSERT_TRUE(ThreadStart(&record, [](ThreadRecord*) -> uint32_t { seen = RunnerTls_Get(); return 0; }, 0, "Tls", 1));
    ThreadJoin(&record);
    EXPECT_EQ(seen, nullptr);
    EXPECT_EQ(RunnerTls_Get(), &marker);
}

TEST(ThreadIsMain, HoldsOnlyOnTheMainThread)
{
    EXPECT_TRUE(ThreadIsMain());
    static bool onWorker = true;
    ThreadRecord record;
    ASSERT_TRUE(ThreadStart(&record, [](ThreadRecord*) -> uint32_t { onWorker = ThreadIsMain(); return 0; }, 0, "Worker", 1));
    ThreadJoin(&record);
    EXPECT_FALSE(onWorker);
}
