// The heap of the blocks the platform layer hands to its callers, such as the texts of
// environment.h. The memory manager implements it (core/memory), so a caller frees those blocks
// with MemoryManager_Free like every other block of the runner.
#pragma once

#include <cstdint>

// A zero-filled block of `size` bytes; null for 0 bytes and on failure.
void* PlatformHeap_Alloc(uint64_t size);
