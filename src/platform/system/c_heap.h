// The C library's heap as the memory manager sees it: the bytes it holds in use and the usable
// size of one of its blocks; the mapping of a block's pages ahead of writing it whole, for the
// memory manager's pool pages and whole-file reads; and the heap's settings for the runner.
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

// Once per process, before the first game: blocks of every size up to 32 MiB come from the heap,
// which keeps the pages of freed blocks, and the heap's next 24 MiB are asked for in huge pages.
// A page fault costs far more than the bytes it maps (most on a virtual machine), and the GL
// driver's shader compiles and texture storage free and take again large blocks that the C
// library would otherwise map and unmap one by one, again in every game of the process.
void CHeap_SettleForTheRunner();
