#include "core/text/text_buffer.h"

#include "core/memory/memory_manager.h"

#include <algorithm>

namespace {

// Half again the old capacity (the request when empty); half again the need when that is short.
// Worked in 64 bits, and held within the 32-bit capacity field.
int32_t GrownCapacity(const TextBuffer* buffer, int32_t count)
{
    int64_t capacity = (buffer->capacity == 0 ? count : buffer->capacity) * int64_t{3} / 2;
    int64_t needed = int64_t{buffer->length} + count;
    if (capacity < needed) capacity = needed * 3 / 2;
    return static_cast<int32_t>(std::min<int64_t>(capacity, INT32_MAX));
}

}  // namespace

char* TextBuffer_Reserve(TextBuffer* buffer, int32_t count)
{
    if (count > buffer->capacity - buffer->length - 1) {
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
