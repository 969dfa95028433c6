// The per-frame scratch pool that holds texts handed to builtins, so that turning values into text
// costs no allocation in the steady state. Main thread only. A piece stays valid until the frame
// driver's ScratchText_Reset at the next frame's start; a caller that keeps a text longer copies
// it. Pieces are byte-aligned.
#pragma once

#include <cstdint>

// `count` bytes (count >= 0) from the pool; null when the pool cannot grow (the allocation failure
// is reported).
char* ScratchText_Alloc(int32_t count);

// Frees the overflow blocks and rewinds the pool, at each frame's start. The base block grows to the
// capacity the frame reached, so a later frame with the same needs allocates nothing, and shrinks
// to one and a half times the largest use of the last 60 frames when that is under a third of it
// (never below 64 KiB), so one frame's huge text is not held for the rest of the run.
void ScratchText_Reset();

// The bytes the pool holds: its base block and any overflow blocks.
int64_t ScratchText_BytesHeld();
