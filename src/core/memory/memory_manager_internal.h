// The memory manager's inside, shared by its source files only. The public entries
// (memory_manager.cpp) check arguments and report failures; the block source behind them is the
// pools and guarded large blocks (memory_blocks.cpp), or in the address sanitizer's builds
// (ZOROVE_SANITIZE) the C library itself, so that the sanitizer sees every block
// (memory_blocks_sanitize.cpp).
// Block sources never report failures: they only return null.
#pragma once

#include "core/memory/memory_manager.h"
#include "core/memory/memory_manager_lock.h"

#include <cstdint>

// Guards the pools, the page table, the block records, the statistics and the list of the
// threads' caches; a thread's cache itself is its own.
extern constinit ManagerLock memoryManagerMutex;

// How a failed allocation is reported: through the installed handler (main thread only), or on
// the error console alone, for callers that must not see the handler's script error.
enum class FailureReport { Handler, ConsoleOnly };
void* MemoryManager_Take(uint64_t size, bool clear, FailureReport report);
void* MemoryManager_TakeAligned(uint64_t size, uint64_t alignment, bool clear, FailureReport report);

void MemoryBlocks_EnablePools();
void* MemoryBlocks_Take(uint64_t size, bool clear);
void* MemoryBlocks_TakeAligned(uint64_t size, uint64_t alignment, bool clear);
void MemoryBlocks_Release(void* pointer);
// The Realloc algorithm for a pointer that is not null; null for size 0 and when the new block
// cannot be had. `clear` zero-fills the bytes the block gains.
void* MemoryBlocks_Resize(void* pointer, uint64_t size, bool clear);
bool MemoryBlocks_IsValid(const void* pointer);
MemoryStats MemoryBlocks_Stats();
void MemoryBlocks_ResetPeak();

// A large block that is not cleared, for pool pages.
void* MemoryBlocks_TakeLarge(uint64_t size);

// The manager pool for a request size, or null when the size takes no pool.
CBucketBase* MemoryPools_ForSize(uint64_t size);
// MemoryManager_FindBucket for a caller that already holds the lock.
CBucketBase* MemoryPools_FindLocked(const void* pointer);
// The manager pool whose page holds `pointer` when the calling thread has met that page before
// (pages are never returned), else null; takes no lock.
CBucketBase* MemoryPools_FindKnown(const void* pointer);
// Enters a manager pool's page into the page table, under the lock; false when the table cannot grow.
bool MemoryPools_EnterPage(const void* first, uint64_t bytes);
