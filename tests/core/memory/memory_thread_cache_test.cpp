// The threads' caches in front of the small pools: a block freed on another thread than the one
// that made it, a thread's end, the blocks taken again after a large free, and blocks passed
// between threads while they churn.
#include "core/memory/memory_manager.h"
#include "core/memory/memory_pools.h"
#include "core/memory/memory_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr uint64_t kSmallSizes[] = {8, 16, 32, 64, 128, 256, 512};
constexpr size_t kSmallPools = std::size(kSmallSizes);

struct PoolCount {
    CBucketBase* bucket;
    int32_t handedOut;
    int32_t elements;  // handed out and free together
};

// Held on the stack: a vector's own block would come from one of these pools.
using PoolCounts = std::array<PoolCount, kSmallPools>;

PoolCounts CountSmallPools()
{
    PoolCounts counts;
    for (size_t i = 0; i < kSmallPools; ++i) {
        void* sample = MM_Alloc(kSmallSizes[i], false);
        CBucketBase* bucket = MemoryManager_FindBucket(sample);
        MemoryManager_Free(sample);
        counts[i] = {bucket, bucket->HandedOutCount(), bucket->HandedOutCount() + bucket->FreeCount()};
    }
    return counts;
}

void ExpectHandedOut(const PoolCounts& before, int32_t more)
{
    for (const PoolCount& pool : before) EXPECT_EQ(pool.bucket->HandedOutCount(), pool.handedOut + more) << pool.bucket->ElementSize();
}

void ExpectNoElementLost(const PoolCounts& before)
{
    for (const PoolCount& pool : before) EXPECT_EQ(pool.bucket->HandedOutCount() + pool.bucket->FreeCount(), pool.elements) << pool.bucket->ElementSize();
}

bool AllBytesAre(const void* block, uint64_t size, unsigned char value)
{
    const auto* bytes = static_cast<const unsigned char*>(block);
    for (uint64_t i = 0; i < size; ++i) {
        if (bytes[i] != value) return false;
    }
    return true;
}

}  // namespace

TEST_F(MemoryManagerTest, ABlockFreedOnAnotherThreadIsFreeAndComesBackThere)
{
    SKIP_IN_SANITIZER_PRESET();
    constexpr int kPerSize = 100;  // more than a thread's cache holds of any size
    const PoolCounts before = CountSmallPools();
    std::array<void*, kSmallPools * kPerSize> blocks;
    std::thread([&blocks] {
        for (size_t i = 0; i < blocks.size(); ++i) {
            blocks[i] = MM_Alloc(kSmallSizes[i / kPerSize], false);
            std::memset(blocks[i], static_cast<int>(i), kSmallSizes[i / kPerSize]);
        }
    }).join();
    ExpectHandedOut(before, kPerSize);
    const PoolCounts made = CountSmallPools();

    for (size_t i = 0; i < blocks.size(); ++i) {
        EXPECT_TRUE(AllBytesAre(blocks[i], kSmallSizes[i / kPerSize], static_cast<unsigned char>(i))) << i;
        MemoryManager_Free(blocks[i]);
    }
    ExpectHandedOut(before, 0);
    ExpectNoElementLost(made);
    // The block freed last here is the first this thread hands out again.
    void* again = MM_Alloc(512, false);
    EXPECT_EQ(again, blocks.back());
    MemoryManager_Free(again);
}

TEST_F(MemoryManagerTest, AThreadsEndHandsBackTheBlocksItsCacheHeld)
{
    SKIP_IN_SANITIZER_PRESET();
    const PoolCounts before = CountSmallPools();
    PoolCounts atStart, whileRunning;  // the thread's own start lives in a pool until it ends
    std::thread([&atStart, &whileRunning] {
        atStart = CountSmallPools();
        std::array<void*, 100> blocks;
        for (uint64_t size : kSmallSizes) {
            for (void*& block : blocks) block = MM_Alloc(size, true);
            for (void* block : blocks) MemoryManager_Free(block);
        }
        // The freed blocks the cache keeps count as free already.
        whileRunning = CountSmallPools();
    }).join();
    for (size_t i = 0; i < kSmallPools; ++i) EXPECT_EQ(whileRunning[i].handedOut, atStart[i].handedOut) << kSmallSizes[i];
    // Had the ended thread's cache kept them, they would count as neither free nor in use.
    ExpectHandedOut(before, 0);
    ExpectNoElementLost(whileRunning);
}

TEST_F(MemoryManagerTest, AfterALargeFreeTheBlocksFreedLastComeBackFirst)
{
    SKIP_IN_SANITIZER_PRESET();
    // Far more than the caches and the shared chains hold; the vectors' own blocks are too large
    // for the small pools.
    constexpr size_t kFreed = 20000, kTakenBack = 1000, kRecent = 2000;
    std::vector<void*> blocks(kFreed), taken(kTakenBack);
    for (void*& block : blocks) block = MM_Alloc(256, false);
    for (void* block : blocks) MemoryManager_Free(block);
    for (void*& block : taken) block = MM_Alloc(256, false);

    // Only the older half of the thread's own cache (16 blocks of this size) stays from early on.
    std::vector<void*> early(blocks.begin(), blocks.end() - kRecent);
    std::sort(early.begin(), early.end());
    size_t fromEarly = 0;
    for (void* block : taken) fromEarly += std::binary_search(early.begin(), early.end(), block) ? 1 : 0;
    EXPECT_LE(fromEarly, 16u);
    for (void* block : taken) MemoryManager_Free(block);
}

namespace {

// Set up before the thread's cache opens, so its destructor runs after the cache has closed.
struct LateFree {
    void* block = nullptr;
    ~LateFree() { MemoryManager_Free(block); }
};

thread_local LateFree lateFree;

}  // namespace

TEST_F(MemoryManagerTest, AFreeAfterTheThreadsCacheClosedGoesToThePool)
{
    SKIP_IN_SANITIZER_PRESET();
    const PoolCounts before = CountSmallPools();
    std::thread([] {
        LateFree& late = lateFree;
        late.block = MM_Alloc(64, false);
    }).join();
    ExpectHandedOut(before, 0);
    ExpectNoElementLost(CountSmallPools());
}

namespace {

constexpr uint64_t kParcelSizes[] = {1, 8, 9, 24, 64, 100, 128, 200, 256, 500, 512, 600, 16384};
constexpr int kMailboxSlots = 16;
constexpr int kExchangeRounds = 20000;

// A block in passing, every byte of it `fill`.
struct Parcel {
    void* block;
    uint64_t size;
    unsigned char fill;
};

struct Mailbox {
    std::mutex lock;
    Parcel slots[kMailboxSlots] = {};
};

// Each round makes a parcel, swaps it for the one in a slot (most likely another thread's), checks
// the one it got and frees it. A block handed to two owners at once fails the check for one.
bool Exchange(Mailbox& mailbox, uint32_t seed)
{
    bool intact = true;
    for (int round = 0; round < kExchangeRounds; ++round) {
        seed = seed * 1664525u + 1013904223u;
        Parcel parcel{nullptr, kParcelSizes[(seed >> 16) % std::size(kParcelSizes)], static_cast<unsigned char>(seed >> 24)};
        parcel.block = MM_Alloc(parcel.size, (seed & 1) != 0);
        std::memset(parcel.block, parcel.fill, parcel.size);
        {
            std::lock_guard<std::mutex> hold(mailbox.lock);
            std::swap(parcel, mailbox.slots[(seed >> 8) % kMailboxSlots]);
        }
        if (parcel.block && !AllBytesAre(parcel.block, parcel.size, parcel.fill)) intact = false;
        MemoryManager_Free(parcel.block);
    }
    return intact;
}

}  // namespace

TEST_F(MemoryManagerTest, BlocksPassedBetweenThreadsKeepTheirContents)
{
    SKIP_IN_SANITIZER_PRESET();
    const PoolCounts before = CountSmallPools();
    Mailbox mailbox;
    bool intact[4] = {};
    std::thread threads[4];
    for (int i = 0; i < 4; ++i) threads[i] = std::thread([&, i] { intact[i] = Exchange(mailbox, 0x9E3779B9u * (i + 1)); });
    for (std::thread& thread : threads) thread.join();

    for (int i = 0; i < 4; ++i) EXPECT_TRUE(intact[i]) << "thread " << i;
    for (const Parcel& parcel : mailbox.slots) {
        EXPECT_TRUE(AllBytesAre(parcel.block, parcel.size, parcel.fill));
        MemoryManager_Free(parcel.block);
    }
    ExpectHandedOut(before, 0);
    for (const PoolCount& pool : before) EXPECT_TRUE(pool.bucket->CheckFreeList()) << pool.bucket->ElementSize();
}
