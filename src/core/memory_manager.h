// The allocator behind every allocation of the runner and of the compiled game code, the global
// operators new and delete included. Small sizes come from size-class pools, exactly 16384 bytes
// from a pool of its own, everything else from the C heap behind a guarded header. One lock
// ("MemoryManagerMutex") serialises it; it never reads memory in front of a pointer it cannot
// prove is its own.
#pragma once

#include <cstdint>

class CBucketBase;

void MemoryManager_Init();

void* MemoryManager_Alloc(uint64_t size, const char* sourceFile, int line, bool clear);
void* MemoryManager_AllocNoClear(uint64_t size);
void* MemoryManager_AllocArray(uint64_t count, uint64_t size);
char* MemoryManager_StrDup(const char* text);
void* MemoryManager_AllocAligned(uint64_t size, uint64_t alignment, const char* sourceFile, int line, bool clear);
void MemoryManager_Free(void* pointer);
void* MemoryManager_Realloc(void* pointer, uint64_t size, const char* sourceFile, int line);
void* MemoryManager_Resize(void* pointer, uint64_t size);

// Reallocates the block a pointer variable holds and stores the result back into it.
template <typename T>
void MemoryManager_ReallocPtr(T*& variable, uint64_t size, const char* sourceFile, int line)
{
    variable = static_cast<T*>(MemoryManager_Realloc(variable, size, sourceFile, line));
}

bool MemoryManager_IsValidBlock(const void* pointer);
CBucketBase* MemoryManager_FindBucket(const void* pointer);
uint64_t MemoryManager_GetPoolFreeBytes();
void MemoryManager_GetHeapUsage(int64_t* used, int64_t* free, int64_t* peak);

using MemoryStatsCallback = void (*)(void* userData, const char* name, int64_t value);
void MemoryManager_DumpStats(MemoryStatsCallback callback, void* userData, bool quiet);

// The runner installs a handler at start-up that reports allocation failures as script errors.
using MemoryFailureHandler = void (*)(const char* message);
void MemoryManager_SetFailureHandler(MemoryFailureHandler handler);

// Allocation tagged with the caller's source file and line.
#define MM_Alloc(size, clear) MemoryManager_Alloc((size), __FILE__, __LINE__, (clear))
#define MM_Realloc(pointer, size) MemoryManager_Realloc((pointer), (size), __FILE__, __LINE__)
