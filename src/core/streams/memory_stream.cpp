/*
 * Reads and writes plain values at one shared position in a memory block. Reads are bounded by the
 * size, while writes go through Reserve, which enlarges the block when the position comes too near
 * its end. Growth sets the size to the new capacity, so after writing from the start it is the
 * position, not the size, that tells how much was written. ToHexString depends on this, and
 * seeking back before calling it shortens its output.
 */
#include "core/streams/memory_stream.h"

#include "core/memory/memory_manager.h"
#include "core/text/number_parse.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

static_assert(std::endian::native == std::endian::little, "stream values are copied as little-endian bytes");

CStream::CStream(int64_t n) : borrowed(0), size(0), position(0), data(nullptr)
{
    if (n <= 0) return;
    data = static_cast<uint8_t*>(MM_Alloc(static_cast<uint64_t>(n), false));
    // A failed allocation leaves an empty stream rather than an error; the size tells the two
    // apart.
    if (data) size = n;
}

CStream::~CStream() { Free(); }

void CStream::Free()
{
    if (!borrowed) MemoryManager_Free(data);
    // Cleared so that a block allocated later counts as the stream's own and gets freed.
    borrowed = 0;
    data = nullptr;
    size = 0;
    position = 0;
}

int64_t CStream::Seek(int64_t offset, int whence)
{
    // An unknown whence gives -1, and the position stays where it is.
    int64_t base = whence == 0 ? 0 : whence == 1 ? position : whence == 2 ? size : -1;
    if (base < 0) return position;
    // Compared before adding, so an extreme offset clamps instead of overflowing.
    if (offset > size - base) position = size;
    else if (offset < -base) position = 0;
    else position = base + offset;
    return position;
}

int64_t CStream::ReadBytes(void* out, int64_t n)
{
    if (!out || n <= 0) return 0;
    // A short read is allowed here, unlike in ReadFixed: asking for 8 bytes with 3 left copies 3
    // and returns 3.
    int64_t count = std::min(n, size - position);
    if (count <= 0) return 0;
    std::memcpy(out, data + position, static_cast<size_t>(count));
    position += count;
    return count;
}

bool CStream::ReadFixed(void* out, int64_t n)
{
    int64_t remaining = size - position;
    if (remaining <= 0) return false;
    if (remaining < n) {
        // Using up the leftover bytes keeps a later, smaller read from taking the tail of a broken
        // value as a value of its own.
        position = size;
        return false;
    }
    std::memcpy(out, data + position, static_cast<size_t>(n));
    position += n;
    return true;
}

int32_t CStream::ReadInt32()
{
    int32_t value = 0;
    return ReadFixed(&value, sizeof value) ? value : 0;
}

int64_t CStream::ReadInt64()
{
    int64_t value = 0;
    return ReadFixed(&value, sizeof value) ? value : 0;
}

double CStream::ReadReal()
{
    double value = 0;
    return ReadFixed(&value, sizeof value) ? value : 0;
}

bool CStream::ReadString(char** out)
{
    *out = nullptr;
    uint32_t length = 0;
    if (!ReadFixed(&length, sizeof length)) return false;
    if (length == 0) return true;
    // The length is checked before allocating, so a false one cannot ask for a huge block. Nothing
    // below writes the extra byte: the terminator must come from the allocation.
    char* text = length <= size - position ? static_cast<char*>(MM_Alloc(uint64_t{length} + 1, true)) : nullptr;
    if (!text) {
        position = size;
        return false;
    }
    std::memcpy(text, data + position, length);
    position += length;
    *out = text;
    return true;
}

bool CStream::Reserve(int64_t needed)
{
    if (size - position >= needed) return true;
    if (needed > std::numeric_limits<int64_t>::max() - position) return false;
    int64_t wanted = position + needed;
    // Doubling keeps repeated small writes cheap. With size 16, position 10 and 10 bytes needed,
    // 20 are wanted and 32 are made; near the int64 limit only the wanted size is used.
    int64_t grown = size > std::numeric_limits<int64_t>::max() / 2 ? wanted : std::max(size * 2, wanted);
    uint8_t* block;
    if (borrowed) {
        // Someone else owns the bytes: grow into a block of our own instead.
        block = static_cast<uint8_t*>(MM_Alloc(static_cast<uint64_t>(grown), true));
        if (block) std::memcpy(block, data, static_cast<size_t>(size));
    } else {
        block = static_cast<uint8_t*>(MM_Realloc(data, static_cast<uint64_t>(grown)));
    }
    // On failure the old block, size and position still stand, so what was written before is kept.
    if (!block) return false;
    borrowed = 0;
    data = block;
    size = grown;
    return true;
}

int64_t CStream::WriteBytes(const void* bytes, int64_t n)
{
    // A write is all or nothing: if the room cannot be made, no byte is copied and the position
    // does not move.
    if (!bytes || n < 1 || !Reserve(n)) return 0;
    std::memcpy(data + position, bytes, static_cast<size_t>(n));
    position += n;
    return n;
}

void CStream::WriteInt32(int32_t value) { WriteBytes(&value, sizeof value); }
void CStream::WriteInt64(int64_t value) { WriteBytes(&value, sizeof value); }
void CStream::WriteReal(double value) { WriteBytes(&value, sizeof value); }

void CStream::WriteString(const char* text)
{
    uint32_t length = text ? static_cast<uint32_t>(std::strlen(text)) : 0;
    WriteBytes(&length, sizeof length);
    WriteBytes(text, length);
}

void CStream::FromHexString(const char* text)
{
    // Counts the leading full pairs and stops at the first character that is no hex digit; an odd
    // last digit is dropped, so "0A1" gives the single byte 10.
    int64_t pairs = 0;
    while (text && HexDigitValue(text[2 * pairs]) >= 0 && HexDigitValue(text[2 * pairs + 1]) >= 0) ++pairs;
    Free();
    if (pairs == 0) return;
    data = static_cast<uint8_t*>(MM_Alloc(static_cast<uint64_t>(pairs), false));
    if (!data) return;
    size = pairs;
    for (int64_t i = 0; i < pairs; ++i) {
        data[i] = static_cast<uint8_t>(HexDigitValue(text[2 * i]) << 4 | HexDigitValue(text[2 * i + 1]));
    }
}

int64_t CStream::ToHexString(char** out)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    *out = nullptr;
    if (position == 0) return 0;
    char* text = static_cast<char*>(MM_Alloc(static_cast<uint64_t>(position) * 2 + 1, false));
    // The byte count is returned even without a text, so the caller must look at `out` to see the
    // failure.
    if (!text) return position;
    for (int64_t i = 0; i < position; ++i) {
        text[2 * i] = kDigits[data[i] >> 4];
        text[2 * i + 1] = kDigits[data[i] & 15];
    }
    text[2 * position] = '\0';
    *out = text;
    return position;
}
