#include "platform/system/c_heap.h"

#include <malloc.h>
#include <cstdlib>
#include <sys/mman.h>
#include <unistd.h>

uint64_t CHeap_BytesInUse()
{
    struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

uint64_t CHeap_UsableSize(void* block)
{
    return malloc_usable_size(block);
}

namespace {

// Advises the whole pages inside the block; the pages it shares with its neighbours stay as they are.
void AdviseWholePages(void* block, uint64_t bytes, int advice)
{
    static const uintptr_t pageSize = uintptr_t(sysconf(_SC_PAGESIZE));
    const uintptr_t first = (reinterpret_cast<uintptr_t>(block) + pageSize - 1) & ~(pageSize - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(block) + bytes) & ~(pageSize - 1);
    if (end > first) madvise(reinterpret_cast<void*>(first), end - first, advice);
}

}  // namespace

void CHeap_MapForWriting(void* block, uint64_t bytes) { AdviseWholePages(block, bytes, MADV_POPULATE_WRITE); }

void CHeap_SettleForTheRunner()
{
    static bool settled = false;
    if (settled) return;
    settled = true;
    // Where the C library's own adjustment ends on 64-bit systems, set from the start.
    constexpr int kOwnMappingFrom = 32 << 20;
    constexpr int kGiveBackAbove = 64 << 20;
    constexpr size_t kHugePageReserve = 24 << 20;
    mallopt(M_MMAP_THRESHOLD, kOwnMappingFrom);
    mallopt(M_TRIM_THRESHOLD, kGiveBackAbove);
    // The block grows the heap by its size; freed, it stays as the heap's top, advised but not
    // yet mapped, for the blocks that follow.
    void* reserve = std::malloc(kHugePageReserve);
    if (reserve == nullptr) return;
    AdviseWholePages(reserve, kHugePageReserve, MADV_HUGEPAGE);
    std::free(reserve);
}
