// The C library's heap as the memory manager sees it: the bytes it holds in use, and the usable
// size of one of its blocks. The memory manager is the only caller.
#pragma once

#include <cstdint>

// Bytes of the C heap in use, small and mapped blocks together.
uint64_t CHeap_BytesInUse();

// The usable size of a block the C library handed out; `block` must be one.
uint64_t CHeap_UsableSize(void* block);
