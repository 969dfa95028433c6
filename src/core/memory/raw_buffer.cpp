/*
 * Replaces a full text block with a larger zeroed one, so pointers into the old text dangle
 * afterwards.
 */
#include "core/memory/raw_buffer.h"

#include <cstdlib>
#include <cstring>

bool RawBuffer_Grow(RawBuffer* buffer, uint64_t needed)
{
    uint64_t base = buffer->capacity ? buffer->capacity : needed;
    uint64_t wanted;
    // Staying within a third of the range keeps the multiplications by 3 from wrapping.
    if (__builtin_add_overflow(buffer->length, needed, &wanted) || wanted > UINT64_MAX / 3 || base > UINT64_MAX / 3) return false;
    uint64_t capacity = base * 3 / 2;
    // With capacity 100, length 90 and needed 80, 150 falls short of 170, so 255 is taken.
    if (capacity < wanted) capacity = wanted * 3 / 2;
    if (capacity == 0) return true;
    char* text = static_cast<char*>(std::calloc(capacity, 1));
    if (!text) return false;
    if (buffer->length) std::memcpy(text, buffer->text, buffer->length);
    std::free(buffer->text);
    buffer->text = text;
    buffer->capacity = capacity;
    return true;
}
