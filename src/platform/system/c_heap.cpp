#include "platform/system/c_heap.h"

#include <malloc.h>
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

void CHeap_MapForWriting(void* block, uint64_t bytes)
{
    static const uintptr_t pageSize = uintptr_t(sysconf(_SC_PAGESIZE));
    const uintptr_t first = (reinterpret_cast<uintptr_t>(block) + pageSize - 1) & ~(pageSize - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(block) + bytes) & ~(pageSize - 1);
    if (end > first) madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_WRITE);
}
