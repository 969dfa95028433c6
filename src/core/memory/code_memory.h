// Allocation entries handed to the compiled game code and native extensions: the memory manager's
// allocation, reallocation and free, tagged with this module. Blocks start zero-filled.
#pragma once

#include <cstdint>

void* Code_Alloc(uint64_t size);
void* Code_Realloc(void* block, uint64_t size);
void Code_Free(void* block);
