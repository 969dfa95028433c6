// The allocator behind every allocation of the runner and of the compiled game code, the global
// operators new and delete included. Sizes up to 512 bytes and exactly 16384 bytes come from
// pools (core/memory/memory_pools.h), everything else from the C heap behind a guarded header. One
// recursive lock ("MemoryManagerMutex") serialises it, but for the elements of up to 512 bytes
// that each thread takes from and frees into its own cache (core/memory/memory_thread_cache.h).
// It never reads memory in front of a pointer it cannot prove is its own: pointers it does not
// know go to the C library's free().
#pragma once

#include <cstdint>

class CBucketBase;

// Turns the pools on; until then every request is a large block. Call once at start-up.
void MemoryManager_Init();

// Null for 0 bytes and on failure. `clear` zero-fills the requested size. The source file and
// line are the caller's tag; the manager accepts it and does not store it.
void* MemoryManager_Alloc(uint64_t size, const char* sourceFile, int line, bool clear);
void* MemoryManager_AllocNoClear(uint64_t size);
// count times size bytes, cleared; null when the product does not fit in 64 bits.
void* MemoryManager_AllocArray(uint64_t count, uint64_t size);
char* MemoryManager_StrDup(const char* text);
// `alignment` is a power of two up to 2^31 (null otherwise); never from a pool.
void* MemoryManager_AllocAligned(uint64_t size, uint64_t alignment, const char* sourceFile, int line, bool clear);
void MemoryManager_Free(void* pointer);
// Moves the block into a new cleared one of `size` bytes, except when the size is unchanged (a
// pool element counts as its element size). Size 0 frees and yields null; on failure the old
// block stays and the result is null. Stops the program for a pointer the manager never handed out.
void* MemoryManager_Realloc(void* pointer, uint64_t size, const char* sourceFile, int line);
// The same, but the bytes the block gains (all of a new block's) keep whatever they held: for
// storage whose owner clears what it reads before reading it.
void* MemoryManager_ReallocUncleared(void* pointer, uint64_t size);
void* MemoryManager_Resize(void* pointer, uint64_t size);

// Reallocates the block a pointer variable holds and stores the result back into it.
template <typename T>
void MemoryManager_ReallocPtr(T*& variable, uint64_t size, const char* sourceFile, int line)
{
    variable = static_cast<T*>(MemoryManager_Realloc(variable, size, sourceFile, line));
}

// True for a live large or aligned block whose guard words are intact; false for pool elements.
bool MemoryManager_IsValidBlock(const void* pointer);
// The manager pool whose page holds `pointer`, or null.
CBucketBase* MemoryManager_FindBucket(const void* pointer);
// Free elements times element size over the eight manager pools and the VM stack pool.
uint64_t MemoryManager_GetPoolFreeBytes();
// used: the C heap in use less the free bytes the pools hold; free: those pool bytes;
// peak: the peak of the bytes in large blocks.
void MemoryManager_GetHeapUsage(int64_t* used, int64_t* free, int64_t* peak);

struct MemoryStats {
    int64_t largeBytes;      // requested bytes of the large blocks currently allocated
    int64_t largeBytesPeak;  // the peak of largeBytes
    int64_t largeBlocks;     // the number of large blocks currently allocated
};
MemoryStats MemoryManager_GetStats();
// Sets largeBytesPeak back to largeBytes, so a piece of work's own peak can be read after it.
void MemoryManager_ResetPeak();

// Reports "totalUsed", "free" and "peakUsage" to the callback (each only when not zero) and,
// unless quiet, prints them on the error console.
using MemoryStatsCallback = void (*)(void* userData, const char* name, int64_t value);
void MemoryManager_DumpStats(MemoryStatsCallback callback, void* userData, bool quiet);

// The runner installs a handler at start-up that reports allocation failures as script errors.
// It runs only on the main thread, after the manager's lock is released; elsewhere the message
// goes to the error console. The failed allocation yields null if the handler returns.
using MemoryFailureHandler = void (*)(const char* message);
void MemoryManager_SetFailureHandler(MemoryFailureHandler handler);
// Reports a request of `size` bytes that its caller refuses before asking (a size its own fields
// cannot hold) as the manager reports a failed allocation.
void MemoryManager_ReportFailure(uint64_t size);

// Allocation tagged with the caller's source file and line.
#define MM_Alloc(size, clear) MemoryManager_Alloc((size), __FILE__, __LINE__, (clear))
#define MM_Realloc(pointer, size) MemoryManager_Realloc((pointer), (size), __FILE__, __LINE__)
