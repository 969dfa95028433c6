/*
 * Forms the entry layer in front of the block source: it screens arguments, passes requests to the
 * MemoryBlocks functions and turns a null result into a failure report. Allocations meet in
 * MemoryManager_Take or MemoryManager_TakeAligned, reallocations in Resize. Requests may come
 * before MemoryManager_Init and before a handler is set; they then get no pool, and failures go
 * unreported. This layer itself holds the lock only while it gathers the heap usage.
 */
#include "core/memory/memory_manager.h"

#include "core/consoles/console.h"
#include "core/memory/memory_manager_internal.h"
#include "core/memory/memory_pools.h"
#include "platform/system/c_heap.h"
#include "platform/system/platform_heap.h"
#include "platform/system/thread.h"

#include <atomic>
#include <cstdio>
#include <cstring>

// Constant-initialised, so allocations made by global constructors in other source files can
// already take it.
constinit ManagerLock memoryManagerMutex;

namespace {

constinit std::atomic<MemoryFailureHandler> failureHandler{nullptr};

bool ValidAlignment(uint64_t alignment)
{
    // A power of two shares no bit with its predecessor: 16 & 15 is 0, but 24 & 23 is 16, so 24 is
    // refused. Zero would pass that test and needs its own.
    return alignment != 0 && alignment <= 0x80000000u && (alignment & (alignment - 1)) == 0;
}

void PrintUsage(int64_t used, int64_t free, int64_t peak)
{
    // Binary megabytes: 1572864 bytes print as 1.50MB.
    constexpr double kMegabyte = 1024.0 * 1024.0;
    if (used) ErrorConsolePrintf("Total memory used = %lld (0x%08llx) bytes %.2fMB\n", static_cast<long long>(used), static_cast<unsigned long long>(used), used / kMegabyte);
    if (free) ErrorConsolePrintf("Free memory = %lld (0x%08llx) bytes %.2fMB\n", static_cast<long long>(free), static_cast<unsigned long long>(free), free / kMegabyte);
    if (peak) ErrorConsolePrintf("Peak memory used = %lld (0x%08llx) bytes %.2fMB\n", static_cast<long long>(peak), static_cast<unsigned long long>(peak), peak / kMegabyte);
}

// Runs with the lock released: the handler raises a script error, which unwinds, and which other
// threads must not see. Before a handler is installed a failure stays silent.
void ReportFailure(uint64_t size, FailureReport report)
{
    MemoryFailureHandler handler = failureHandler.load(std::memory_order_acquire);
    if (!handler) return;
    int64_t used, free, peak;
    // Takes the lock and drops it again before anything is printed or the handler runs.
    MemoryManager_GetHeapUsage(&used, &free, &peak);
    PrintUsage(used, free, peak);
    // On the stack, so building the message asks nothing of the manager that has just failed.
    char message[1024];
    std::snprintf(message, sizeof message, "Memory allocation failed: Attempting to allocate %llu bytes\n", static_cast<unsigned long long>(size));
    if (report == FailureReport::Handler && ThreadIsMain())
        handler(message);
    else
        ErrorConsolePrintf("%s", message);
}

void* Resize(void* pointer, uint64_t size, bool clear)
{
    // The block source's resize needs a real pointer; a null one makes this a plain allocation,
    // where size 0 yields null without a report.
    if (!pointer) return MemoryManager_Take(size, clear, FailureReport::Handler);
    void* moved = MemoryBlocks_Resize(pointer, size, clear);
    // Null for size 0 means the block was freed, not that memory ran out. After a real failure the
    // old block is still the caller's.
    if (!moved && size != 0) ReportFailure(size, FailureReport::Handler);
    return moved;
}

}  // namespace

void MemoryManager_Init()
{
    MemoryBlocks_EnablePools();
}

void* MemoryManager_Take(uint64_t size, bool clear, FailureReport report)
{
    // Returning here keeps an empty request from being reported as a failure below.
    if (size == 0) return nullptr;
    void* block = MemoryBlocks_Take(size, clear);
    if (!block) ReportFailure(size, report);
    return block;
}

void* MemoryManager_TakeAligned(uint64_t size, uint64_t alignment, bool clear, FailureReport report)
{
    // A refused alignment yields null silently, unlike a lack of memory.
    if (size == 0 || !ValidAlignment(alignment)) return nullptr;
    void* block = MemoryBlocks_TakeAligned(size, alignment, clear);
    if (!block) ReportFailure(size, report);
    return block;
}

void* MemoryManager_Alloc(uint64_t size, const char*, int, bool clear)
{
    return MemoryManager_Take(size, clear, FailureReport::Handler);
}

void* MemoryManager_AllocNoClear(uint64_t size)
{
    return MemoryManager_Alloc(size, __FILE__, __LINE__, false);
}

void* MemoryManager_AllocArray(uint64_t count, uint64_t size)
{
    uint64_t bytes;
    // A product that overflows asks for more than any heap holds, and fails as such.
    if (__builtin_mul_overflow(count, size, &bytes)) bytes = UINT64_MAX;
    // UINT64_MAX leaves no room for a large block's 32-byte header, so the request fails and is
    // reported. A zero count or size gives null without a report.
    return MemoryManager_Alloc(bytes, __FILE__, __LINE__, true);
}

char* MemoryManager_StrDup(const char* text)
{
    size_t length = std::strlen(text);
    // The copy below leaves out the terminator; the cleared extra byte supplies it.
    char* copy = static_cast<char*>(MemoryManager_Alloc(length + 1, __FILE__, __LINE__, true));
    if (copy) std::memcpy(copy, text, length);
    return copy;
}

void* PlatformHeap_Alloc(uint64_t size)
{
    return MemoryManager_Alloc(size, __FILE__, __LINE__, true);
}

void* MemoryManager_AllocAligned(uint64_t size, uint64_t alignment, const char*, int, bool clear)
{
    return MemoryManager_TakeAligned(size, alignment, clear, FailureReport::Handler);
}

void MemoryManager_Free(void* pointer)
{
    // Freeing null does nothing, and the block source relies on never seeing it here.
    if (pointer) MemoryBlocks_Release(pointer);
}

void* MemoryManager_Realloc(void* pointer, uint64_t size, const char*, int)
{
    return Resize(pointer, size, true);
}

void* MemoryManager_ReallocUncleared(void* pointer, uint64_t size)
{
    return Resize(pointer, size, false);
}

void* MemoryManager_Resize(void* pointer, uint64_t size)
{
    return MemoryManager_Realloc(pointer, size, __FILE__, __LINE__);
}

bool MemoryManager_IsValidBlock(const void* pointer)
{
    return pointer && MemoryBlocks_IsValid(pointer);
}

MemoryStats MemoryManager_GetStats()
{
    return MemoryBlocks_Stats();
}

void MemoryManager_ResetPeak()
{
    MemoryBlocks_ResetPeak();
}

void MemoryManager_GetHeapUsage(int64_t* used, int64_t* free, int64_t* peak)
{
    // Held across all three figures so the pools cannot change between them. MemoryBlocks_Stats
    // may take the lock again, which works because it is recursive.
    ManagerLockHold lock(memoryManagerMutex);
    uint64_t poolFree = MemoryManager_GetPoolFreeBytes();
    *used = static_cast<int64_t>(CHeap_BytesInUse() - poolFree);
    *free = static_cast<int64_t>(poolFree);
    *peak = MemoryBlocks_Stats().largeBytesPeak;
}

void MemoryManager_DumpStats(MemoryStatsCallback callback, void* userData, bool quiet)
{
    int64_t used, free, peak;
    // The lock is released again on return, so the callback runs without this function holding it.
    MemoryManager_GetHeapUsage(&used, &free, &peak);
    if (callback) {
        if (used) callback(userData, "totalUsed", used);
        if (free) callback(userData, "free", free);
        if (peak) callback(userData, "peakUsage", peak);
    }
    if (!quiet) PrintUsage(used, free, peak);
}

void MemoryManager_ReportFailure(uint64_t size)
{
    ReportFailure(size, FailureReport::Handler);
}

void MemoryManager_SetFailureHandler(MemoryFailureHandler handler)
{
    // Pairs with the acquire load in ReportFailure: a thread that sees the handler also sees what
    // was written before it was installed.
    failureHandler.store(handler, std::memory_order_release);
}
