// The per-frame scratch pool that holds texts handed to builtins, so that turning values into text
// costs no allocation in the steady state. Main thread only. A piece stays valid until the frame
// driver's ScratchText_Reset; a caller that keeps a text longer copies it. Pieces are byte-aligned.
#pragma once

#include <cstdint>

// `count` bytes (count >= 0) from the pool; null when the pool cannot grow (the allocation failure
// is reported).
char* ScratchText_Alloc(int32_t count);

// Frees the overflow blocks and rewinds the pool; the base block grows to the largest capacity
// any frame reached, so a later frame with the same needs allocates nothing.
void ScratchText_Reset();
