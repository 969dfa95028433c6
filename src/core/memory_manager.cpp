// Temporary pass-through to the C library until the pooled manager lands.
#include "core/memory_manager.h"

#include <cstdlib>
#include <cstring>

void MemoryManager_Init() {}

// Zero bytes is answered with null, so a null result does not by itself mean that memory ran out.
void* MemoryManager_Alloc(uint64_t size, const char*, int, bool clear)
{
    if (size == 0) return nullptr;
    return clear ? std::calloc(1, size) : std::malloc(size);
}

void* MemoryManager_AllocNoClear(uint64_t size) { return MemoryManager_Alloc(size, __FILE__, __LINE__, false); }
void* MemoryManager_AllocArray(uint64_t count, uint64_t size) { return MemoryManager_Alloc(count * size, __FILE__, __LINE__, true); }

char* MemoryManager_StrDup(const char* text)
{
    size_t length = std::strlen(text);
    char* copy = static_cast<char*>(MemoryManager_Alloc(length + 1, __FILE__, __LINE__, true));
    // Copies the characters without the terminator; the cleared allocation of length + 1 bytes
    // already ends in a zero.
    std::memcpy(copy, text, length);
    return copy;
}

void* MemoryManager_AllocAligned(uint64_t size, uint64_t alignment, const char*, int, bool clear)
{
    if (size == 0) return nullptr;
    // aligned_alloc wants a size that is a multiple of the alignment, so the size is rounded up:
    // 100 bytes at alignment 64 become 163 / 64 = 2 units, 128 bytes.
    void* p = std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
    // Clears the requested bytes and leaves the rounding tail as it came.
    if (p && clear) std::memset(p, 0, size);
    return p;
}

void MemoryManager_Free(void* pointer) { std::free(pointer); }
// Bytes gained by growing are not cleared; the caller has to fill them before reading.
void* MemoryManager_Realloc(void* pointer, uint64_t size, const char*, int) { return std::realloc(pointer, size); }
void* MemoryManager_Resize(void* pointer, uint64_t size) { return std::realloc(pointer, size); }
bool MemoryManager_IsValidBlock(const void* pointer) { return pointer != nullptr; }
CBucketBase* MemoryManager_FindBucket(const void*) { return nullptr; }
uint64_t MemoryManager_GetPoolFreeBytes() { return 0; }
void MemoryManager_GetHeapUsage(int64_t* used, int64_t* free, int64_t* peak) { *used = *free = *peak = 0; }
void MemoryManager_DumpStats(MemoryStatsCallback, void*, bool) {}
void MemoryManager_SetFailureHandler(MemoryFailureHandler) {}
