// A plain character buffer in the C heap, outside the memory manager, for text built up a little at
// a time (the bytecode disassembler). `length` never exceeds `capacity`; `text` is null while the
// capacity is 0.
#pragma once

#include <cstdint>

struct RawBuffer {
    char* text;
    uint64_t capacity;
    uint64_t length;
};

// Grows the buffer by half, or to half again of length + needed when that is more, keeping the
// text; bytes past the length start zeroed. False, with the buffer unchanged, when the C heap
// cannot supply the new text or the capacity would overflow.
bool RawBuffer_Grow(RawBuffer* buffer, uint64_t needed);
