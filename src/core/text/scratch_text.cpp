#include "core/text/scratch_text.h"

#include "core/memory/memory_manager.h"

#include <algorithm>

namespace {

// Each overflow block starts with the link to the next one; its pieces follow the link.
struct OverflowBlock {
    OverflowBlock* next;

    char* Bytes() { return reinterpret_cast<char*>(this + 1); }
};

struct ScratchPool {
    char* base;
    int32_t baseSize;
    int32_t capacity;
    char* cursor;
    int32_t remaining;
    OverflowBlock* overflow;
};

ScratchPool pool;

}  // namespace

char* ScratchText_Alloc(int32_t count)
{
    if (pool.remaining >= count) {
        char* piece = pool.cursor;
        pool.cursor += count;
        pool.remaining -= count;
        return piece;
    }
    int64_t capacity = int64_t{pool.capacity} * 3 / 2;
    if (capacity < count) capacity = int64_t{count} * 3 / 2;
    capacity = std::min<int64_t>(capacity, INT32_MAX);
    OverflowBlock* block = static_cast<OverflowBlock*>(MM_Alloc(sizeof(OverflowBlock) + capacity, false));
    if (!block) return nullptr;
    block->next = pool.overflow;
    pool.overflow = block;
    pool.capacity = static_cast<int32_t>(capacity);
    // The cursor moves into the new block: the rest of the old one is left unused.
    pool.cursor = block->Bytes() + count;
    pool.remaining = pool.capacity - count;
    return block->Bytes();
}

void ScratchText_Reset()
{
    while (OverflowBlock* block = pool.overflow) {
        pool.overflow = block->next;
        MemoryManager_Free(block);
    }
    if (pool.capacity != pool.baseSize) {
        char* grown = static_cast<char*>(MM_Realloc(pool.base, static_cast<uint64_t>(pool.capacity)));
        // The failure was reported; the old base serves on, and a later frame's need grows it again.
        if (grown) {
            pool.base = grown;
            pool.baseSize = pool.capacity;
        } else {
            pool.capacity = pool.baseSize;
        }
    }
    pool.cursor = pool.base;
    pool.remaining = pool.baseSize;
}
