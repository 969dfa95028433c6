// The C library's heap as the memory manager sees it: the bytes it holds in use and the usable
// size of one of its blocks; and the mapping of a block's pages ahead of writing it whole, for the
// memory manager's pool pages and whole-file reads.
#pragma once

#include <cstdint>

// Bytes of the C heap in use, small and mapped blocks together.
uint64_t CHeap_BytesInUse();

// The usable size of a block the C library handed out; `block` must be one.
uint64_t CHeap_UsableSize(void* block);

// Maps in one call the whole pages inside `bytes` bytes at `block`, which the caller is about to
// write in full: each page first touched by a write costs a fault of its own. Nothing happens
// where the system cannot do it.
void CHeap_MapForWriting(void* block, uint64_t bytes);
