#include "core/text/scratch_text.h"

#include "core/memory/memory_manager.h"

#include <algorithm>
#include <array>

namespace {

// Each overflow block starts with the link to the next one; its pieces follow the link.
struct OverflowBlock {
    OverflowBlock* next;
    int64_t size;  // of its pieces' bytes

    char* Bytes() { return reinterpret_cast<char*>(this + 1); }
};

struct ScratchPool {
    char* base;
    int32_t baseSize;
    int32_t capacity;
    char* cursor;
    int32_t remaining;
    OverflowBlock* overflow;
    int64_t used;  // bytes handed out since the last reset
};

ScratchPool pool;

// The base block follows what the last frames used: it grows to the capacity a frame reached, and
// shrinks to half as much again as the recent frames' largest use when that is under a third of
// it, so one frame's huge text is not held for the rest of the run, and a frame like the recent
// ones allocates nothing.
constexpr size_t kRecentFrames = 60;
constexpr int64_t kKeptBaseBytes = 64 * 1024;
std::array<int64_t, kRecentFrames> RecentUse{};
size_t Resets = 0;

int32_t BaseSizeWanted()
{
    RecentUse[Resets++ % kRecentFrames] = pool.used;
    const int64_t recent = *std::max_element(RecentUse.begin(), RecentUse.end());
    if (pool.capacity <= kKeptBaseBytes || recent * 3 >= pool.capacity) return pool.capacity;
    return int32_t(std::max(kKeptBaseBytes, recent * 3 / 2));
}

}  // namespace

char* ScratchText_Alloc(int32_t count)
{
    pool.used += count;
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
    block->size = capacity;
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
    const int32_t wanted = BaseSizeWanted();
    if (wanted != pool.baseSize) {
        char* resized = static_cast<char*>(MM_Realloc(pool.base, static_cast<uint64_t>(wanted)));
        // The failure was reported; the old base serves on, and a later frame's need grows it again.
        if (resized) {
            pool.base = resized;
            pool.baseSize = wanted;
        }
    }
    pool.capacity = pool.baseSize;
    pool.used = 0;
    pool.cursor = pool.base;
    pool.remaining = pool.baseSize;
}

int64_t ScratchText_BytesHeld()
{
    int64_t bytes = pool.baseSize;
    for (const OverflowBlock* block = pool.overflow; block; block = block->next) bytes += block->size;
    return bytes;
}
