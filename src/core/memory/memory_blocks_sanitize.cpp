// The address sanitizer builds' block source: every block is the C library's own, so that the sanitizer
// sees each allocation and each free. There are no pools, no guards and no statistics here.
#ifdef ZOROVE_SANITIZE

#include "core/memory/memory_manager_internal.h"
#include "platform/system/c_heap.h"

#include <cstdlib>
#include <cstring>

void MemoryBlocks_EnablePools() {}

void* MemoryBlocks_Take(uint64_t size, bool)
{
    return std::calloc(1, size);
}

void* MemoryBlocks_TakeAligned(uint64_t size, uint64_t alignment, bool clear)
{
    if (size > UINT64_MAX - alignment) return nullptr;
    void* block = std::aligned_alloc(alignment, (size + alignment - 1) & ~(alignment - 1));
    if (block && clear) std::memset(block, 0, size);
    return block;
}

void MemoryBlocks_Release(void* pointer)
{
    std::free(pointer);
}

void* MemoryBlocks_Resize(void* pointer, uint64_t size, bool clear)
{
    if (size == 0) {
        std::free(pointer);
        return nullptr;
    }
    uint64_t oldSize = CHeap_UsableSize(pointer);
    void* moved = std::realloc(pointer, size);
    if (moved && clear && size > oldSize) std::memset(static_cast<char*>(moved) + oldSize, 0, size - oldSize);
    return moved;
}

// Without records of its own the manager cannot tell its blocks apart; every block is the C
// library's here.
bool MemoryBlocks_IsValid(const void* pointer)
{
    return pointer != nullptr;
}

MemoryStats MemoryBlocks_Stats()
{
    return {};
}

void MemoryBlocks_ResetPeak() {}

#endif
