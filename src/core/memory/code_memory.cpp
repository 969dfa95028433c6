/*
 * Plain forwarding; since the macros expand here, the tag names this file.
 */
#include "core/memory/code_memory.h"

#include "core/memory/memory_manager.h"

void* Code_Alloc(uint64_t size) { return MM_Alloc(size, true); }

void* Code_Realloc(void* block, uint64_t size) { return MM_Realloc(block, size); }

void Code_Free(void* block) { MemoryManager_Free(block); }
