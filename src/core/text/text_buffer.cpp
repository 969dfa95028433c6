#include "core/text/text_buffer.h"

#include "core/memory/memory_manager.h"

#include <algorithm>

namespace {

// Half again the old capacity (the request when empty); half again the need when that is short.
// Worked in 64 bits and held within the 32-bit capacity field, which the need with its NUL never
// passes.
int32_t GrownCapacity(const TextBuffer* buffer, int64_t count)
{
    int64_t capacity = (buffer->capacity == 0 ? count : buffer->capacity) * int64_t{3} / 2;
    const int64_t needed = int64_t{buffer->length} + count;
    if (capacity < needed + 1) capacity = needed * 3 / 2;
    return static_cast<int32_t>(std::clamp<int64_t>(capacity, needed + 1, TextBuffer_MaxBytes));
}

}  // namespace

char* TextBuffer_Reserve(TextBuffer* buffer, int64_t count)
{
    if (count < 0) count = 0;
    const int64_t needed = int64_t{buffer->length} + count + 1;
    if (needed > TextBuffer_MaxBytes) {
        // Past the largest text: refused as an allocation that failed, before anything is written.
        MemoryManager_ReportFailure(static_cast<uint64_t>(needed));
        return nullptr;
    }
    if (needed > buffer->capacity) {
        const int32_t capacity = GrownCapacity(buffer, count);
        char* grown = static_cast<char*>(MM_Realloc(buffer->data, static_cast<uint64_t>(capacity)));
        // The failure was reported; the text keeps its old block, whole.
        if (!grown) return nullptr;
        buffer->data = grown;
        buffer->capacity = capacity;
    }
    return buffer->data + buffer->length;
}

void TextBuffer_Free(TextBuffer* buffer)
{
    MemoryManager_Free(buffer->data);
    buffer->data = nullptr;
    buffer->capacity = 0;
    buffer->length = 0;
}
