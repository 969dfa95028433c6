#include "core/memory/memory_thread_cache.h"

#ifndef ZOROVE_SANITIZE

#include "core/memory/memory_manager_internal.h"
#include "core/memory/memory_pools.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>

namespace {

constexpr int kSizeClasses = std::countr_zero(ThreadCache_LargestElement) - 2;  // 8, 16, 32, ..., 512 bytes
constexpr int32_t kMostElements = 64;
constexpr uint64_t kMostBytes = 8192;
constexpr int32_t kMostSharedChains = 64;

// A class holds up to 64 elements and 8 KB, and exchanges half of that at a time.
constexpr int32_t Capacity(int sizeClass)
{
    return std::min<int32_t>(kMostElements, kMostBytes >> (sizeClass + 3));
}

constexpr int32_t ChainLength(int sizeClass)
{
    return Capacity(sizeClass) / 2;
}

int SizeClassOf(const CBucketBase* bucket)
{
    return std::countr_zero(bucket->ElementSize()) - 3;
}

CBucketBase* BucketOf(int sizeClass)
{
    return MemoryPools_ForSize(uint64_t{8} << sizeClass);
}

// Free elements link through their first 8 bytes, as in the pools.
struct CachedFreeElement {
    CachedFreeElement* next;
};

// The nth element of a chain, counting its first as the first.
CachedFreeElement* NthElement(CachedFreeElement* element, int32_t n)
{
    while (--n > 0) element = element->next;
    return element;
}

struct ClassCache {
    CachedFreeElement* first;
    // Written by the owning thread alone; the statistics read it under the manager's lock.
    std::atomic<int32_t> held;
    // How many elements the class may hold before a free goes to the slow path: zero until the
    // cache is open and again once it is closed, so that the first and every late free go there.
    int32_t room;
};

enum class CacheState : uint8_t { Unopened, Open, Closed };

struct ThreadCache {
    ClassCache classes[kSizeClasses];
    CacheState state;
    // The list of open caches, under the manager's lock.
    ThreadCache* next;
    ThreadCache* previous;
};

// Trivially destroyed, so that it can be used at any time of a thread's life, its end included.
constinit thread_local ThreadCache cache{};
constinit ThreadCache* openCaches = nullptr;

// Chains that full caches handed over, each of its class's chain length, for the caches that run
// empty. A chain changes hands with a store or two, where taking elements off the pool's free
// list walks through them one by one (their memory last written by other cores), and copying a
// batch of pointers held the lock longer too. Each class has a lock of its own, so that four
// threads exchanging chains wait on one another less; it is taken before the manager's lock,
// which only a class with no chain waiting, or a full ring, goes on to take for its pool.
// The chains form a ring: the newest is taken first, and a full ring hands its oldest to the pool
// to make room. A thread that frees a large structure and then allocates again so gets the
// elements it freed last, close together, not the first ones of the run, which lie wherever the
// structure had spread (1,000 structs made after 10^6 were freed landed on 963 pages, not 66).
struct Chain {
    CachedFreeElement* first;
    CachedFreeElement* last;
};

struct alignas(64) SharedChains {
    ManagerLock lock;
    // Written under the class's lock; the statistics read it under the manager's.
    std::atomic<int32_t> count;
    int32_t oldest;  // the ring's first chain
    Chain chains[kMostSharedChains];

    Chain& At(int32_t index) { return chains[(oldest + index) % kMostSharedChains]; }
};
constinit SharedChains sharedChains[kSizeClasses] = {};

// Hands every element of a thread's cache back when the thread ends: its destructor runs with the
// thread's other thread_local destructors (for the main thread, at exit).
struct CacheCloser {
    bool armed = false;
    ~CacheCloser();
};

thread_local CacheCloser closer;

void Open(ThreadCache& own)
{
    closer.armed = true;  // its first use arranges its destruction at the thread's end
    ManagerLockHold lock(memoryManagerMutex);
    own.next = openCaches;
    own.previous = nullptr;
    if (openCaches) openCaches->previous = &own;
    openCaches = &own;
    for (int sizeClass = 0; sizeClass < kSizeClasses; ++sizeClass) own.classes[sizeClass].room = Capacity(sizeClass);
    own.state = CacheState::Open;
}

void Close(ThreadCache& own)
{
    ManagerLockHold lock(memoryManagerMutex);
    for (int sizeClass = 0; sizeClass < kSizeClasses; ++sizeClass) {
        ClassCache& ownClass = own.classes[sizeClass];
        const int32_t held = ownClass.held.load(std::memory_order_relaxed);
        if (held) BucketOf(sizeClass)->GiveChainLocked(ownClass.first, NthElement(ownClass.first, held), held);
        ownClass.first = nullptr;
        ownClass.held.store(0, std::memory_order_relaxed);
        ownClass.room = 0;
    }
    if (own.next) own.next->previous = own.previous;
    (own.previous ? own.previous->next : openCaches) = own.next;
    own.state = CacheState::Closed;
}

CacheCloser::~CacheCloser()
{
    if (armed) Close(cache);
}

// The class is empty: it takes a shared chain, or one from its pool.
void* TakeSlow(ThreadCache& own, CBucketBase* bucket, int sizeClass, bool clear)
{
    if (own.state == CacheState::Closed) return bucket->AllocBlock(clear);
    if (own.state == CacheState::Unopened) Open(own);
    ClassCache& ownClass = own.classes[sizeClass];
    {
        SharedChains& shared = sharedChains[sizeClass];
        ManagerLockHold lock(shared.lock);
        int32_t held = ChainLength(sizeClass);
        void* first;
        const int32_t count = shared.count.load(std::memory_order_relaxed);
        if (count > 0) {
            first = shared.At(count - 1).first;
            shared.count.store(count - 1, std::memory_order_relaxed);
        } else {
            ManagerLockHold poolLock(memoryManagerMutex);
            held = bucket->TakeChainLocked(&first, held);
        }
        if (held == 0) return nullptr;
        ownClass.first = static_cast<CachedFreeElement*>(first);
        ownClass.held.store(held, std::memory_order_relaxed);
    }
    return ThreadCache_Take(bucket, clear);
}

// The class has no room: the cache is not open, or the class is full. A full class hands its
// newest half over as one chain, cut off before the lock is taken.
void GiveSlow(ThreadCache& own, CBucketBase* bucket, int sizeClass, void* element)
{
    if (own.state == CacheState::Closed) {
        bucket->FreeBlock(element);
        return;
    }
    if (own.state == CacheState::Unopened) Open(own);
    ClassCache& ownClass = own.classes[sizeClass];
    const int32_t held = ownClass.held.load(std::memory_order_relaxed);
    if (held == ownClass.room) {
        const int32_t length = ChainLength(sizeClass);
        CachedFreeElement* first = ownClass.first;
        CachedFreeElement* last = NthElement(first, length);
        ownClass.first = last->next;
        last->next = nullptr;
        SharedChains& shared = sharedChains[sizeClass];
        ManagerLockHold lock(shared.lock);
        const int32_t count = shared.count.load(std::memory_order_relaxed);
        if (count < kMostSharedChains) {
            shared.At(count) = Chain{first, last};
            shared.count.store(count + 1, std::memory_order_relaxed);
        } else {
            Chain& oldest = shared.At(0);
            {
                ManagerLockHold poolLock(memoryManagerMutex);
                bucket->GiveChainLocked(oldest.first, oldest.last, length);
            }
            oldest = Chain{first, last};
            shared.oldest = (shared.oldest + 1) % kMostSharedChains;
        }
        ownClass.held.store(held - length, std::memory_order_relaxed);
    }
    ThreadCache_Give(bucket, element);
}

}  // namespace

void* ThreadCache_Take(CBucketBase* bucket, bool clear)
{
    const int sizeClass = SizeClassOf(bucket);
    ClassCache& own = cache.classes[sizeClass];
    CachedFreeElement* element = own.first;
    if (!element) return TakeSlow(cache, bucket, sizeClass, clear);
    own.first = element->next;
    own.held.store(own.held.load(std::memory_order_relaxed) - 1, std::memory_order_relaxed);
    if (clear) std::memset(element, 0, bucket->ElementSize());
    return element;
}

void ThreadCache_Give(CBucketBase* bucket, void* element)
{
    const int sizeClass = SizeClassOf(bucket);
    ClassCache& own = cache.classes[sizeClass];
    const int32_t held = own.held.load(std::memory_order_relaxed);
    if (held >= own.room) return GiveSlow(cache, bucket, sizeClass, element);
    CachedFreeElement* freed = static_cast<CachedFreeElement*>(element);
    freed->next = own.first;
    own.first = freed;
    own.held.store(held + 1, std::memory_order_relaxed);
}

int32_t ThreadCache_HeldLocked(const CBucketBase* bucket)
{
    const int sizeClass = SizeClassOf(bucket);
    if (sizeClass < 0 || sizeClass >= kSizeClasses || BucketOf(sizeClass) != bucket) return 0;
    int32_t held = sharedChains[sizeClass].count.load(std::memory_order_relaxed) * ChainLength(sizeClass);
    for (const ThreadCache* open = openCaches; open; open = open->next) held += open->classes[sizeClass].held.load(std::memory_order_relaxed);
    return held;
}

#else

// The address sanitizer builds take no element through a thread's cache.
int32_t ThreadCache_HeldLocked(const CBucketBase*)
{
    return 0;
}

#endif
