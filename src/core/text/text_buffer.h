// TextBuffer: a growable text for building messages, owned by whoever declares it (zero-filled is
// empty). It grows by half again, and a reserve that succeeds leaves the requested bytes writable at
// the returned end; its data comes from the memory manager and is released only by TextBuffer_Free.
#pragma once

#include <cstdint>

struct TextBuffer {
    char* data;        // null while nothing was reserved
    int32_t capacity;  // bytes allocated
    int32_t length;    // bytes used, without the NUL
};

// The most bytes a buffer holds, its NUL among them: the capacity field's range.
constexpr int64_t TextBuffer_MaxBytes = INT32_MAX;

// Makes room for `count` more bytes and a NUL, and returns the current end (data + length). Null
// when the growth fails or would pass TextBuffer_MaxBytes (either is reported as an allocation
// failure); the buffer is then unchanged.
char* TextBuffer_Reserve(TextBuffer* buffer, int64_t count);

void TextBuffer_Free(TextBuffer* buffer);

// A text buffer freed when its scope ends, also when a script error unwinds that scope.
class ScopedTextBuffer {
public:
    ScopedTextBuffer() = default;
    ~ScopedTextBuffer() { TextBuffer_Free(&buffer); }
    ScopedTextBuffer(const ScopedTextBuffer&) = delete;
    ScopedTextBuffer& operator=(const ScopedTextBuffer&) = delete;

    TextBuffer buffer{};
};
