#include "platform/system/c_heap.h"

#include <malloc.h>

uint64_t CHeap_BytesInUse()
{
    struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

uint64_t CHeap_UsableSize(void* block)
{
    return malloc_usable_size(block);
}
