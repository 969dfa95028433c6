// Pools and guarded large blocks: the memory manager's block source outside the sanitizer preset.
#ifndef ZOROVE_SANITIZE

#include "core/memory/memory_block_map.h"
#include "core/memory/memory_manager_internal.h"
#include "core/memory/memory_pools.h"
#include "core/memory/memory_thread_cache.h"

#include "core/consoles/console.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cstdlib>
#include <cstring>

namespace {

// The 32 bytes in front of a large block.
struct MemoryBlockHeader {
    uint64_t zero;
    uint32_t size;  // the requested size's low 32 bits; the block record holds all 64
    uint32_t guard0;
    uint32_t guard1;
    uint8_t unused[12];
};
static_assert(sizeof(MemoryBlockHeader) == 32);

constexpr uint32_t kGuard0 = 0xDEADC0DE;
constexpr uint32_t kGuard1 = 0xBAADB00B;
// An aligned pointer that is not its block's own pointer has, in the 8 bytes in front of it, this
// marker and then the distance back to the block with bit 31 set.
constexpr uint32_t kAlignedMarker = 0x1234ABCD;
constexpr uint32_t kDistanceFlag = 0x80000000u;

constinit std::atomic<bool> poolsOn{false};
// Every live large block: its pointer -> its requested size. A pointer is only ever read in front
// of once it is found here, so foreign pointers are never touched.
constinit BlockMap largeBlocks;
// Every live aligned pointer that lies inside its block: pointer -> the large block's pointer.
constinit BlockMap alignedBlocks;
constinit MemoryStats stats{};

MemoryBlockHeader* HeaderOf(const void* block)
{
    return reinterpret_cast<MemoryBlockHeader*>(const_cast<char*>(static_cast<const char*>(block)) - sizeof(MemoryBlockHeader));
}

bool GuardsIntact(const void* block)
{
    const MemoryBlockHeader* header = HeaderOf(block);
    return header->guard0 == kGuard0 && header->guard1 == kGuard1;
}

bool MarkerIntact(const void* aligned, uint64_t block)
{
    uint32_t words[2];
    std::memcpy(words, static_cast<const char*>(aligned) - sizeof words, sizeof words);
    uint64_t distance = reinterpret_cast<uintptr_t>(aligned) - block;
    return words[0] == kAlignedMarker && words[1] == (kDistanceFlag | distance);
}

// Forgets a large or aligned block and returns the C heap block to free, or null when the pointer
// is not one of the manager's large or aligned blocks. Called under the lock.
void* ForgetBlock(void* pointer)
{
    uint64_t target;
    void* block = alignedBlocks.Remove(pointer, &target) ? reinterpret_cast<void*>(target) : pointer;
    uint64_t size;
    if (!largeBlocks.Remove(block, &size)) return nullptr;
    stats.largeBytes -= static_cast<int64_t>(size);
    --stats.largeBlocks;
    return HeaderOf(block);
}

// The size a reallocation starts from, or false for a pointer the manager never handed out.
// An aligned block offers the bytes from its pointer to its block's end.
bool UsableSize(const void* pointer, uint64_t* size)
{
    ManagerLockHold lock(memoryManagerMutex);
    if (const CBucketBase* bucket = MemoryPools_FindLocked(pointer)) {
        *size = bucket->ElementSize();
        return true;
    }
    if (largeBlocks.Find(pointer, size)) return true;
    uint64_t block;
    if (!alignedBlocks.Find(pointer, &block) || !largeBlocks.Find(reinterpret_cast<void*>(block), size)) return false;
    *size -= reinterpret_cast<uintptr_t>(pointer) - block;
    return true;
}

void* TakeLargeBlock(uint64_t size, bool clear)
{
    if (size > UINT64_MAX - sizeof(MemoryBlockHeader)) return nullptr;
    uint64_t bytes = size + sizeof(MemoryBlockHeader);
    MemoryBlockHeader* header = static_cast<MemoryBlockHeader*>(clear ? std::calloc(1, bytes) : std::malloc(bytes));
    if (!header) return nullptr;
    header->zero = 0;
    header->size = static_cast<uint32_t>(size);
    header->guard0 = kGuard0;
    header->guard1 = kGuard1;
    void* block = header + 1;
    bool recorded;
    {
        ManagerLockHold lock(memoryManagerMutex);
        recorded = largeBlocks.Insert(block, size);
        if (recorded) {
            stats.largeBytes += static_cast<int64_t>(size);
            stats.largeBytesPeak = std::max(stats.largeBytesPeak, stats.largeBytes);
            ++stats.largeBlocks;
        }
    }
    if (recorded) return block;
    std::free(header);
    return nullptr;
}

// Moves a large block into one of `size` bytes through the C library's realloc, which grows a big
// block in place or by remapping its pages, where a copy into a fresh block faulted in and wrote
// every page again at each growth of an array. Null, the block untouched, when the pointer is not
// a large block's own or the C library has no room. The lock is held throughout (also while the C
// library copies a block it cannot grow), so no thread sees the block unrecorded or its freed
// address recorded; the new entry takes the place of the one just removed, so the map never has
// to grow for it.
void* ReallocLargeBlock(void* block, uint64_t size)
{
    if (size > UINT64_MAX - sizeof(MemoryBlockHeader)) return nullptr;
    ManagerLockHold lock(memoryManagerMutex);
    uint64_t oldSize;
    if (!largeBlocks.Remove(block, &oldSize)) return nullptr;
    auto* header = static_cast<MemoryBlockHeader*>(std::realloc(HeaderOf(block), size + sizeof(MemoryBlockHeader)));
    if (!header) {
        largeBlocks.Insert(block, oldSize);
        return nullptr;
    }
    header->size = static_cast<uint32_t>(size);
    void* moved = header + 1;
    largeBlocks.Insert(moved, size);
    stats.largeBytes += static_cast<int64_t>(size) - static_cast<int64_t>(oldSize);
    stats.largeBytesPeak = std::max(stats.largeBytesPeak, stats.largeBytes);
    return moved;
}

bool PoolTakes(uint64_t size)
{
    return poolsOn.load(std::memory_order_acquire) && MemoryPools_ForSize(size);
}

bool Cached(const CBucketBase* bucket)
{
    return bucket->ElementSize() <= ThreadCache_LargestElement;
}

void ReleaseElement(CBucketBase* bucket, void* element)
{
    if (Cached(bucket))
        ThreadCache_Give(bucket, element);
    else
        bucket->FreeBlock(element);
}

}  // namespace

void MemoryBlocks_EnablePools()
{
    poolsOn.store(true, std::memory_order_release);
}

void* MemoryBlocks_Take(uint64_t size, bool clear)
{
    CBucketBase* bucket = poolsOn.load(std::memory_order_acquire) ? MemoryPools_ForSize(size) : nullptr;
    if (!bucket) return TakeLargeBlock(size, clear);
    return Cached(bucket) ? ThreadCache_Take(bucket, clear) : bucket->AllocBlock(clear);
}

void* MemoryBlocks_TakeLarge(uint64_t size)
{
    return TakeLargeBlock(size, false);
}

void* MemoryBlocks_TakeAligned(uint64_t size, uint64_t alignment, bool clear)
{
    if (size > UINT64_MAX - alignment) return nullptr;
    void* block = TakeLargeBlock(size + alignment - 1, false);
    if (!block) return nullptr;
    uintptr_t address = reinterpret_cast<uintptr_t>(block);
    uintptr_t aligned = (address + alignment - 1) & ~static_cast<uintptr_t>(alignment - 1);
    if (aligned != address) {
        uint32_t words[2] = {kAlignedMarker, kDistanceFlag | static_cast<uint32_t>(aligned - address)};
        std::memcpy(reinterpret_cast<char*>(aligned) - sizeof words, words, sizeof words);
        bool recorded;
        {
            ManagerLockHold lock(memoryManagerMutex);
            recorded = alignedBlocks.Insert(reinterpret_cast<void*>(aligned), address);
        }
        if (!recorded) {
            MemoryBlocks_Release(block);
            return nullptr;
        }
    }
    if (clear) std::memset(reinterpret_cast<void*>(aligned), 0, size);
    return reinterpret_cast<void*>(aligned);
}

void MemoryBlocks_Release(void* pointer)
{
    CBucketBase* bucket = MemoryPools_FindKnown(pointer);
    void* heapBlock = nullptr;
    if (!bucket) {
        // A large block's record answers before the page table's search: no pool element is a
        // large or aligned block's pointer, as the elements lie inside pool pages past their headers.
        ManagerLockHold lock(memoryManagerMutex);
        heapBlock = ForgetBlock(pointer);
        if (!heapBlock) bucket = MemoryPools_FindLocked(pointer);
    }
    if (bucket) {
        ReleaseElement(bucket, pointer);
        return;
    }
    // Not the manager's: it can only have come from the C library, which no caller should mix in.
    assert(heapBlock && "freeing a block the memory manager never handed out");
    std::free(heapBlock ? heapBlock : pointer);
}

void* MemoryBlocks_Resize(void* pointer, uint64_t size, bool clear)
{
    uint64_t oldSize;
    if (!UsableSize(pointer, &oldSize)) {
        DebugConsolePrintf("Why are we reallocing a block that we didn't alloc?!\n");
        std::abort();
    }
    if (size == oldSize) return pointer;
    if (size == 0) {
        MemoryBlocks_Release(pointer);
        return nullptr;
    }
    // A resize that stays large keeps its block; the bytes it gains are cleared as a new block's.
    if (!PoolTakes(size)) {
        if (void* kept = ReallocLargeBlock(pointer, size)) {
            if (clear && size > oldSize) std::memset(static_cast<char*>(kept) + oldSize, 0, size - oldSize);
            return kept;
        }
    }
    void* moved = MemoryBlocks_Take(size, clear);
    if (!moved) return nullptr;
    std::memcpy(moved, pointer, std::min(oldSize, size));
    MemoryBlocks_Release(pointer);
    return moved;
}

bool MemoryBlocks_IsValid(const void* pointer)
{
    ManagerLockHold lock(memoryManagerMutex);
    if (largeBlocks.Find(pointer, nullptr)) return GuardsIntact(pointer);
    uint64_t block;
    return alignedBlocks.Find(pointer, &block) && MarkerIntact(pointer, block) && GuardsIntact(reinterpret_cast<void*>(block));
}

MemoryStats MemoryBlocks_Stats()
{
    ManagerLockHold lock(memoryManagerMutex);
    return stats;
}

void MemoryBlocks_ResetPeak()
{
    ManagerLockHold lock(memoryManagerMutex);
    stats.largeBytesPeak = stats.largeBytes;
}

#endif
