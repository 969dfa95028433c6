#include "core/memory/memory_pools.h"

#include "core/memory/memory_manager_internal.h"
#include "core/memory/memory_thread_cache.h"
#include "core/memory/uncarved_elements.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>

// A page: a link to the pool's previous first page, a pointer to the owning pool, then bytes
// filled with 0x78 in which the elements start at the first multiple of the element size. A
// page holds the pool bytes plus one element of room for that alignment, and carves one element
// fewer than the pool bytes would hold, from its top down, a window at a time as the free list
// runs dry (core/memory/uncarved_elements.h); elements not carved yet do not show the fill.

namespace {

struct PageHeader {
    PageHeader* previous;
    CBucketBase* owner;
};

struct FreeElement {
    FreeElement* next;
};

// The page table: the manager pools' pages as {first byte, last byte}, sorted, in the C heap.
struct PageSpan {
    uintptr_t first;
    uintptr_t last;
};

constinit PageSpan* pageTable = nullptr;
constinit uint64_t pageCount = 0;
constinit uint64_t pageCapacity = 0;

// Pages are never returned, so a page once found stays true for good: a small cache by address
// answers most frees before the binary search, which costs more than the rest of a free. Each
// thread keeps its own, so a free into a page the thread has met needs no lock. An entry still
// zero covers only address 0, for which its owner, null, is the right answer.
struct CachedPage {
    uintptr_t first;
    uintptr_t last;
    CBucketBase* owner;
};

constexpr uint32_t kCacheGranuleBits = 17;  // the smallest page spans more than 2^17 bytes
constexpr uintptr_t kCachedPages = 64;
constinit thread_local CachedPage pageCache[kCachedPages] = {};

constinit CBucket<8, 0x20000, true> bucket8;
constinit CBucket<16, 0x40000, true> bucket16;
constinit CBucket<32, 0x40000, true> bucket32;
constinit CBucket<64, 0x80000, true> bucket64;
constinit CBucket<128, 0x80000, true> bucket128;
constinit CBucket<256, 0x100000, true> bucket256;
constinit CBucket<512, 0x200000, true> bucket512;
constinit CBucket<16384, 0x40000, true> bucket16384;
constinit VMStackBucket vmStackBucket;

// Pools by size class: 1-8, 9-16, ..., 257-512 bytes.
constinit CBucketBase* const smallBuckets[] = {&bucket8, &bucket16, &bucket32, &bucket64, &bucket128, &bucket256, &bucket512};
constinit CBucketBase* const freeBytesBuckets[] = {&bucket8,   &bucket16,  &bucket32,    &bucket64,
                                                   &bucket128, &bucket256, &bucket512, &bucket16384, &vmStackBucket};

// The first span whose last byte is not below the address, found without branches on the data:
// every free asks, and the pages a program frees into come in no order a predictor could follow.
const PageSpan* PageTable_Find(uintptr_t address)
{
    if (pageCount == 0) return nullptr;
    const PageSpan* base = pageTable;
    for (uint64_t count = pageCount; count > 1;) {
        const uint64_t half = count / 2;
        base += half * static_cast<uint64_t>(base[half - 1].last < address);
        count -= half;
    }
    return base->first <= address && address <= base->last ? base : nullptr;
}

}  // namespace

bool MemoryPools_EnterPage(const void* first, uint64_t bytes)
{
    // Grow by half whenever the new entry would not leave one spare.
    if (pageCount + 2 > pageCapacity) {
        uint64_t capacity = pageCapacity ? pageCapacity + pageCapacity / 2 : 16;
        void* grown = std::realloc(pageTable, capacity * sizeof(PageSpan));
        if (!grown) return false;
        pageTable = static_cast<PageSpan*>(grown);
        pageCapacity = capacity;
    }
    PageSpan span{reinterpret_cast<uintptr_t>(first), reinterpret_cast<uintptr_t>(first) + bytes - 1};
    PageSpan* end = pageTable + pageCount;
    PageSpan* at = std::lower_bound(pageTable, end, span.first, [](const PageSpan& s, uintptr_t a) { return s.first < a; });
    std::memmove(at + 1, at, static_cast<size_t>(end - at) * sizeof(PageSpan));
    *at = span;
    ++pageCount;
    return true;
}

CBucketBase* MemoryPools_ForSize(uint64_t size)
{
    if (size == 16384) return &bucket16384;
    if (size == 0 || size > 512) return nullptr;
    return smallBuckets[size <= 8 ? 0 : std::bit_width(size - 1) - 3];
}

CBucketBase* MemoryManager_FindBucket(const void* pointer)
{
    ManagerLockHold lock(memoryManagerMutex);
    return MemoryPools_FindLocked(pointer);
}

namespace {

CachedPage& CachedPageFor(uintptr_t address)
{
    return pageCache[(address >> kCacheGranuleBits) % kCachedPages];
}

bool Covers(const CachedPage& cached, uintptr_t address)
{
    return address - cached.first <= cached.last - cached.first;
}

}  // namespace

CBucketBase* MemoryPools_FindKnown(const void* pointer)
{
    const uintptr_t address = reinterpret_cast<uintptr_t>(pointer);
    const CachedPage& cached = CachedPageFor(address);
    return Covers(cached, address) ? cached.owner : nullptr;
}

CBucketBase* MemoryPools_FindLocked(const void* pointer)
{
    const uintptr_t address = reinterpret_cast<uintptr_t>(pointer);
    CachedPage& cached = CachedPageFor(address);
    if (Covers(cached, address)) return cached.owner;
    const PageSpan* span = PageTable_Find(address);
    if (!span) return nullptr;
    CBucketBase* owner = reinterpret_cast<const PageHeader*>(span->first)->owner;
    cached = CachedPage{span->first, span->last, owner};
    return owner;
}

uint64_t MemoryManager_GetPoolFreeBytes()
{
    ManagerLockHold lock(memoryManagerMutex);
    uint64_t bytes = 0;
    for (const CBucketBase* bucket : freeBytesBuckets) bytes += bucket->FreeBytes();
    return bytes;
}

VMStackBucket& MemoryManager_VMStackBucket() { return vmStackBucket; }

bool CBucketBase::OwnsPointer(const void* pointer) const
{
    uintptr_t address = reinterpret_cast<uintptr_t>(pointer);
    uint64_t pageBytes = sizeof(PageHeader) + poolBytes_ + elementSize_;
    for (const PageHeader* page = static_cast<const PageHeader*>(firstPage_); page; page = page->previous) {
        uintptr_t first = reinterpret_cast<uintptr_t>(page);
        if (address >= first + sizeof(PageHeader) && address < first + pageBytes) return true;
    }
    return false;
}

bool CBucketBase::CheckFreeList() const
{
    ManagerLockHold lock(memoryManagerMutex);
    for (const FreeElement* element = static_cast<const FreeElement*>(freeList_); element; element = element->next) {
        if (!OwnsPointer(element)) return false;
    }
    return true;
}

#ifdef ZOROVE_SANITIZE

// The address sanitizer builds give every element its own C heap block, so the sanitizer sees it; such a
// pool cannot tell its own elements from others, and every block of the manager is a C heap block.
void* CBucketBase::AllocBlock(bool)
{
    void* element = std::calloc(1, elementSize_);
    if (!element) return nullptr;
    ManagerLockHold lock(memoryManagerMutex);
    ++handedOut_;
    return element;
}

bool CBucketBase::FreeBlock(void* element)
{
    ManagerLockHold lock(memoryManagerMutex);
    return FreeBlockLocked(element);
}

bool CBucketBase::FreeBlockLocked(void* element)
{
    std::free(element);
    --handedOut_;
    return true;
}

#else

namespace {

constexpr uint8_t kPageFill = 0x78;

uintptr_t AlignUp(uintptr_t address, uint64_t alignment)
{
    return (address + alignment - 1) & ~static_cast<uintptr_t>(alignment - 1);
}

}  // namespace

bool CBucketBase::AddPage()
{
    uint64_t pageBytes = sizeof(PageHeader) + poolBytes_ + elementSize_;
    PageHeader* page = static_cast<PageHeader*>(MemoryBlocks_TakeLarge(pageBytes));
    if (!page) return false;
    if (managed_ && !MemoryPools_EnterPage(page, pageBytes)) {
        MemoryBlocks_Release(page);
        return false;
    }
    page->previous = static_cast<PageHeader*>(firstPage_);
    page->owner = this;
    firstPage_ = page;

    // The bytes around the elements take the fill now; each element takes it as it is carved.
    char* const start = reinterpret_cast<char*>(page + 1);
    char* const end = reinterpret_cast<char*>(page) + pageBytes;
    char* const low = reinterpret_cast<char*>(AlignUp(reinterpret_cast<uintptr_t>(start), elementSize_));
    const int32_t elements = static_cast<int32_t>(poolBytes_ / elementSize_ - 1);
    char* const top = low + static_cast<uint64_t>(elements) * elementSize_;
    std::memset(start, kPageFill, static_cast<size_t>(low - start));
    std::memset(top, kPageFill, static_cast<size_t>(end - top));
    uncarved_ = {low, top};
    free_ += elements;
    return true;
}

bool CBucketBase::CarveMore()
{
    if (uncarved_.top == uncarved_.low && !AddPage()) return false;
    freeList_ = UncarvedElements_CarveWindow(uncarved_, elementSize_, kPageFill);
    return true;
}

void* CBucketBase::AllocBlock(bool clear)
{
    FreeElement* element;
    {
        ManagerLockHold lock(memoryManagerMutex);
        if (!freeList_ && !CarveMore()) return nullptr;
        element = static_cast<FreeElement*>(freeList_);
        freeList_ = element->next;
        ++handedOut_;
        --free_;
    }
    if (clear) std::memset(element, 0, elementSize_);
    return element;
}

int32_t CBucketBase::TakeChainLocked(void** first, int32_t count)
{
    // A window carved on the way goes to the front of the free list, so each element is linked
    // to the chain as it is taken.
    FreeElement head{nullptr};
    FreeElement* last = &head;
    int32_t taken = 0;
    for (; taken < count; ++taken) {
        if (!freeList_ && !CarveMore()) break;
        last->next = static_cast<FreeElement*>(freeList_);
        last = last->next;
        freeList_ = last->next;
    }
    last->next = nullptr;
    *first = head.next;
    handedOut_ += taken;
    free_ -= taken;
    return taken;
}

void CBucketBase::GiveChainLocked(void* first, void* last, int32_t count)
{
    static_cast<FreeElement*>(last)->next = static_cast<FreeElement*>(freeList_);
    freeList_ = first;
    handedOut_ -= count;
    free_ += count;
}

bool CBucketBase::FreeBlock(void* element)
{
    ManagerLockHold lock(memoryManagerMutex);
    return FreeBlockLocked(element);
}

bool CBucketBase::FreeBlockLocked(void* element)
{
    if (!managed_ && !OwnsPointer(element)) return false;
    FreeElement* free = static_cast<FreeElement*>(element);
    free->next = static_cast<FreeElement*>(freeList_);
    freeList_ = free;
    --handedOut_;
    ++free_;
    return true;
}

#endif

// handedOut_ and free_ count the elements off and on the free list; those off it include the
// ones in the threads' caches, which are free.
int32_t CBucketBase::HandedOutCount() const
{
    ManagerLockHold lock(memoryManagerMutex);
    return handedOut_ - ThreadCache_HeldLocked(this);
}

int32_t CBucketBase::FreeCount() const
{
    ManagerLockHold lock(memoryManagerMutex);
    return free_ + ThreadCache_HeldLocked(this);
}

uint64_t CBucketBase::FreeBytes() const
{
    return static_cast<uint64_t>(FreeCount()) * elementSize_;
}
