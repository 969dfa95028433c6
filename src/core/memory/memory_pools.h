// Pools of equal elements (`CBucket`). The memory manager owns eight, one per size class, and
// finds them again through its page table; one more (VM stacks) is used directly by its owner,
// which must hand back only its own elements or check FreeBlock's answer.
// Pages are large blocks of the manager, never returned; every pool object is
// constant-initialised and never destroyed. All operations take the manager's lock, but those
// named Locked, whose caller holds it already. The elements of the small manager pools pass
// through each thread's cache (core/memory/memory_thread_cache.h), in batches; an element in a
// cache counts as free.
#pragma once

#include "core/memory/uncarved_elements.h"

#include <cstdint>

class CBucketBase {
public:
    // Walks the free list; false when an element lies outside every page of this pool.
    bool CheckFreeList() const;
    uint64_t ElementSize() const { return elementSize_; }
    // Takes an element back. A manager pool takes any pointer (the manager found the pool through
    // its page table); an owner's pool first checks that the pointer lies in one of its pages.
    bool FreeBlock(void* element);
    // FreeBlock for a caller that already holds the manager's lock.
    bool FreeBlockLocked(void* element);
    // Pops an element, carving a new page when the free list is empty; null when no page can be
    // had. `clear` zero-fills the whole element.
    void* AllocBlock(bool clear);
    // Chains of free elements, each linked to the next through its first 8 bytes, the last
    // link null. Takes up to `count` elements off the free list as one chain into `first`,
    // carving pages as needed, and returns how many; fewer only when no page can be had.
    int32_t TakeChainLocked(void** first, int32_t count);
    // Puts the chain `first`..`last` of `count` elements of this manager pool on the free list.
    void GiveChainLocked(void* first, void* last, int32_t count);
    // Elements in use, and free ones (in the free list or in a thread's cache).
    int32_t HandedOutCount() const;
    int32_t FreeCount() const;
    uint64_t FreeBytes() const;

protected:
    constexpr CBucketBase(uint64_t elementSize, uint64_t poolBytes, bool managed)
        : elementSize_(elementSize), poolBytes_(poolBytes), managed_(managed)
    {
    }
    ~CBucketBase() = default;

private:
    bool AddPage();
    // Refills the empty free list from the newest page, adding a page when that one is used up.
    bool CarveMore();
    bool OwnsPointer(const void* pointer) const;

    uint64_t elementSize_;
    uint64_t poolBytes_;
    bool managed_;
    void* firstPage_ = nullptr;
    void* freeList_ = nullptr;
    UncarvedElements uncarved_ = {nullptr, nullptr};
    int32_t handedOut_ = 0;
    int32_t free_ = 0;
};

// A pool of `ElementBytes`-sized elements, each aligned to its size, carved from pages of
// `PoolBytes` element bytes. `Managed` pools belong to the memory manager.
template <uint64_t ElementBytes, uint64_t PoolBytes, bool Managed>
class CBucket final : public CBucketBase {
    static_assert(ElementBytes >= 8 && (ElementBytes & (ElementBytes - 1)) == 0, "elements hold a link and align to their size");
    static_assert(PoolBytes % ElementBytes == 0 && PoolBytes / ElementBytes >= 2, "a page carves at least one element");

public:
    constexpr CBucket() : CBucketBase(ElementBytes, PoolBytes, Managed) {}
};

using VMStackBucket = CBucket<32768, 0x100000, false>;

VMStackBucket& MemoryManager_VMStackBucket();
