/*
 * Moves typed values between script values and the raw bytes of a buffer. A write aligns the
 * cursor, encodes the value into an Encoded, makes room by growing or wrapping, and stores the
 * bytes; a read aligns, checks the range, loads the bytes and decodes them. Peek, Poke and Fill
 * take explicit positions and leave the cursor alone. The size, cursor, used size and wrap phase
 * are shared by these paths, so code that changes the block has to bring them back into agreement,
 * as Resize does.
 */
#include "core/streams/buffer.h"

#include "core/builtins/builtin_arguments.h"
#include "core/memory/memory_manager.h"
#include "core/text/shared_text.h"
#include "core/values/value_conversion.h"
#include "core/values/value_copy.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <limits>
#include <cstring>

namespace {

constexpr int32_t kMaxAlignment = 1024;

// The result is a power of two, which the mask in RoundUp depends on: a request of 5 gives 8, and
// 2000 is first cut to 1024.
int32_t AlignmentFor(int32_t requested)
{
    if (requested <= 1) return 1;
    return static_cast<int32_t>(std::bit_ceil(static_cast<uint32_t>(std::min(requested, kMaxAlignment))));
}

// Works only for a power-of-two alignment. With value 13 and alignment 8, 20 has its low three
// bits cleared and gives 16.
int64_t RoundUp(int64_t value, int64_t alignment) { return (value + alignment - 1) & ~(alignment - 1); }

RValue Int32Value(int32_t number)
{
    RValue value{.i64 = 0, .flags = 0, .kind = ValueKind_Int32};
    value.i32 = number;
    return value;
}

void SetResult(RValue* out, RValue value)
{
    // The old value is released before the overwrite, otherwise a text held by `out` would leak.
    RValueFree(out);
    *out = value;
}

// A value encoded as a data type: short values in `bytes`, texts where they lie.
struct Encoded {
    uint8_t bytes[8] = {};
    // The default points into this same object, so a copied Encoded would still refer to the bytes
    // of the original. For a text it points at the characters behind the script value, which must
    // stay alive until the bytes are stored.
    const uint8_t* from = bytes;
    int64_t length = 0;
};

template <typename T>
void Put(Encoded* out, T number)
{
    // The bytes are stored in the host's byte order; memcpy also avoids any alignment demand on
    // the address.
    std::memcpy(out->bytes, &number, sizeof number);
    out->length = sizeof number;
}

bool EncodeText(const RValue* value, bool terminated, Encoded* out)
{
    const char* text = ArgString(value, 0);
    const size_t length = std::strlen(text) + (terminated ? 1 : 0);
    // Texts longer than a script string can hold are refused.
    if (length > static_cast<size_t>(kBufferMaxSize)) return false;
    out->from = reinterpret_cast<const uint8_t*>(text);
    out->length = static_cast<int64_t>(length);
    return true;
}

// `intsAsInt32`: the fill takes every 16- and 32-bit integer through the int32 getter.
bool Encode(int32_t type, const RValue* value, bool intsAsInt32, Encoded* out)
{
    switch (type) {
    case BufferType_U8:
    // Only the low eight bits are kept, so -1 is stored as 255 for both types.
    case BufferType_S8: Put(out, static_cast<uint8_t>(ArgInt32(value, 0))); return true;
    case BufferType_U16:
        Put(out, static_cast<uint16_t>(intsAsInt32 ? uint32_t(ArgInt32(value, 0)) : ArgUInt32(value, 0)));
        return true;
    case BufferType_S16: Put(out, static_cast<uint16_t>(ArgInt32(value, 0))); return true;
    case BufferType_U32: Put(out, intsAsInt32 ? uint32_t(ArgInt32(value, 0)) : ArgUInt32(value, 0)); return true;
    case BufferType_S32: Put(out, ArgInt32(value, 0)); return true;
    case BufferType_F16: Put(out, Float16_FromDouble(ArgReal(value, 0))); return true;
    case BufferType_F32: Put(out, ArgFloat(value, 0)); return true;
    case BufferType_F64: Put(out, ArgReal(value, 0)); return true;
    case BufferType_Bool: Put(out, static_cast<uint8_t>(ArgBool(value, 0) ? 1 : 0)); return true;
    case BufferType_String: return EncodeText(value, true, out);
    case BufferType_U64: Put(out, RValueToInt64(value)); return true;
    case BufferType_Text: return EncodeText(value, false, out);
    default: return false;
    }
}

template <typename T>
T Get(const uint8_t* bytes)
{
    T number;
    std::memcpy(&number, bytes, sizeof number);
    return number;
}

// Types that fit become int32 values. U32 goes to int64 because its upper half does not fit an
// int32, and a U64 with its top bit set comes back negative. A bool gives the stored byte as it
// is, not just 0 or 1.
RValue Decode(int32_t type, const uint8_t* bytes)
{
    switch (type) {
    case BufferType_U8:
    case BufferType_Bool: return Int32Value(bytes[0]);
    case BufferType_S8: return Int32Value(static_cast<int8_t>(bytes[0]));
    case BufferType_U16: return Int32Value(Get<uint16_t>(bytes));
    case BufferType_S16: return Int32Value(Get<int16_t>(bytes));
    case BufferType_U32: return RValue_Int64(Get<uint32_t>(bytes));
    case BufferType_S32: return Int32Value(Get<int32_t>(bytes));
    case BufferType_F16: return RValue_Real(Float16_ToDouble(Get<uint16_t>(bytes)));
    case BufferType_F32: return RValue_Real(Get<float>(bytes));
    case BufferType_F64: return RValue_Real(Get<double>(bytes));
    case BufferType_U64: return RValue_Int64(Get<int64_t>(bytes));
    default: return RValue_Real(0);
    }
}

bool IsTextType(int32_t type) { return type == BufferType_String || type == BufferType_Text; }

uint64_t NextSerial()
{
    static std::atomic<uint64_t> serials{0};
    // The increment comes first, so serials start at 1, and it is atomic, so two threads cannot
    // draw the same one.
    return ++serials;
}

int32_t ClampToNonNegativeInt32(int64_t value) { return static_cast<int32_t>(std::clamp<int64_t>(value, 0, INT32_MAX)); }

}  // namespace

int32_t BufferTypeSize(int32_t type)
{
    switch (type) {
    case BufferType_U8:
    case BufferType_S8:
    case BufferType_Bool: return 1;
    case BufferType_U16:
    case BufferType_S16:
    case BufferType_F16: return 2;
    case BufferType_U32:
    case BufferType_S32:
    case BufferType_F32: return 4;
    case BufferType_F64:
    case BufferType_U64: return 8;
    default: return 0;
    }
}

uint16_t Float16_FromDouble(double value)
{
    const uint32_t bits = std::bit_cast<uint32_t>(static_cast<float>(value));
    const auto sign = static_cast<uint16_t>((bits >> 16) & 0x8000);
    uint32_t exponent = (bits >> 23) & 0xFF;
    uint32_t mantissa = bits & 0x7FFFFF;
    if (exponent == 255) return sign | ((mantissa & 0x400000) ? 0x7E00 : 0x7C00);
    if (exponent < 103) return sign;
    if (exponent <= 112) {
        // The result is a binary16 subnormal, counted in units of 2^-24. The implicit leading one
        // is made explicit, and half a unit is added before the shift to round. For 2^-15 the
        // exponent is 112, the shift 14, and 0x800000 becomes 0x200, or 512 units. A carry up to
        // 0x400 is already the encoding of the smallest normal number.
        const uint32_t shift = 126 - exponent;
        const uint32_t significand = mantissa | 0x800000;
        return sign | static_cast<uint16_t>((significand + (1u << (shift - 1))) >> shift);
    }
    // Thirteen mantissa bits are dropped, and this is the highest of them, so a set bit means at
    // least half a unit. If the carry leaves the mantissa, the exponent moves up: 65520 has
    // exponent 142 and mantissa 0x7FF000, rounds to exponent 143 and so becomes infinity.
    if (mantissa & 0x1000) {
        mantissa += 0x2000;
        if (mantissa & 0x800000) {
            mantissa = 0;
            ++exponent;
        }
    }
    // Exponent 143 would be binary16's exponent 31, which holds only infinity and NaN.
    if (exponent >= 143) return sign | 0x7C00;
    // 112 is the difference between the two exponent biases, 127 and 15. For 1.0 the exponent 127
    // becomes 15, giving 0x3C00.
    return sign | static_cast<uint16_t>(((exponent - 112) << 10) | (mantissa >> 13));
}

double Float16_ToDouble(uint16_t bits)
{
    const double sign = (bits & 0x8000) ? -1.0 : 1.0;
    const int exponent = (bits >> 10) & 0x1F;
    const int mantissa = bits & 0x3FF;
    if (exponent == 0) return sign * std::ldexp(mantissa, -24);
    if (exponent == 31) return mantissa ? std::numeric_limits<double>::quiet_NaN() : sign * INFINITY;
    // The implicit one makes the mantissa an integer scaled by 2^10, hence 25 = 15 + 10. For
    // 0x3C00 this is 1024 x 2^-10 = 1.
    return sign * std::ldexp(mantissa | 0x400, exponent - 25);
}

IBuffer::IBuffer() : serial(NextSerial()) {}

IBuffer::IBuffer(int32_t requestedSize, int32_t bufferKind, int32_t requestedAlignment)
    : alignment(AlignmentFor(requestedAlignment)), kind(bufferKind), serial(NextSerial())
{
    const int64_t bytes = std::clamp<int64_t>(requestedSize, 0, kBufferMaxSize);
    // The extra `alignment` bytes leave room to move the data start forward without losing any of
    // the requested size.
    rawBlock = static_cast<uint8_t*>(MM_Alloc(static_cast<uint64_t>(bytes + alignment), true));
    // After a failed allocation the size stays 0 and data stays null, so the range checks treat
    // the buffer as empty.
    if (rawBlock == nullptr) return;
    allocatedBytes = bytes + alignment;
    // Adds the distance to the next aligned address: a block at 0x1010 with alignment 64 gets 48
    // bytes added and starts at 0x1040.
    data = rawBlock + Buffer_PositiveRemainder(-static_cast<int64_t>(reinterpret_cast<uintptr_t>(rawBlock)), alignment);
    size = static_cast<int32_t>(bytes);
}

// The memory is not moved to an aligned address; the alignment then governs only positions inside
// the block. A negative size counts as 0.
IBuffer::IBuffer(uint8_t* memory, int32_t memorySize, int32_t bufferKind, int32_t requestedAlignment, bool owns)
    : rawBlock(memory), allocatedBytes(std::max(memorySize, 0)), data(memory), size(std::max(memorySize, 0)),
      alignment(AlignmentFor(requestedAlignment)), kind(bufferKind), ownsBlock(owns), serial(NextSerial())
{
}

IBuffer* IBuffer::ConstructOnMemory(uint8_t* memory, int32_t size, int32_t kind, int32_t requestedAlignment, bool owns)
{
    return new Buffer_Standard(memory, size, kind, requestedAlignment, owns);
}

IBuffer::~IBuffer()
{
    // Frees the raw block, not `data`, which may lie some bytes into it.
    if (ownsBlock) MemoryManager_Free(rawBlock);
    RValueFree(&scratch);
}

// Never lowers the used size and never lets it pass the size. The clamp needs usedSize <= size on
// entry, so a shrinking block must cut usedSize first.
void IBuffer::RaiseUsed(int64_t end) { usedSize = static_cast<int32_t>(std::clamp<int64_t>(end, usedSize, size)); }

// k wraps past the end add k x size to the phase; a remainder does it in one step.
void IBuffer::AdvanceWrapped(int64_t target)
{
    // Keeps cursor + wrapPhase equal, modulo the alignment, to the position as if the block had
    // never wrapped. With size 10, alignment 4 and phase 0, a target of 12 gives cursor 2 and
    // phase 2, and 2 + 2 is a multiple of 4 just as 12 is. The target must not be negative.
    const int64_t wraps = target / size;
    wrapPhase = static_cast<int32_t>((wrapPhase + (wraps % alignment) * (size % alignment)) % alignment);
    cursor = static_cast<int32_t>(target % size);
}

bool IBuffer::AlignCursor()
{
    // Alignment is taken on the unwrapped position and then converted back. With alignment 4,
    // cursor 3 and phase 2, 5 rounds up to 8 and the cursor becomes 6.
    const int64_t aligned = RoundUp(int64_t{cursor} + wrapPhase, alignment) - wrapPhase;
    if (aligned >= size && Wraps()) {
        AdvanceWrapped(aligned);
        return true;
    }
    cursor = ClampToNonNegativeInt32(aligned);
    // A grow buffer succeeds even past its end, so callers must still grow it or test the cursor
    // against the size.
    return aligned < size || kind == BufferKind_Grow;
}

bool IBuffer::GrowToFit(int64_t end)
{
    if (end > kBufferMaxSize) return false;
    // Doubling keeps the number of reallocations low over many small writes: size 100 with end 350
    // goes through 200 to 400. An empty block starts from 4, since doubling 0 would never end.
    int64_t grown = size > 0 ? size : 4;
    while (grown < end) grown *= 2;
    Resize(static_cast<int32_t>(std::min(grown, kBufferMaxSize)));
    // Resize leaves the size unchanged when the allocation fails, so the size itself tells whether
    // it worked.
    return size >= end;
}

int64_t IBuffer::WrapPosition(int64_t position) const { return Wraps() ? Buffer_PositiveRemainder(position, size) : position; }

// Pieces split at the end of a wrap buffer; other kinds' callers have checked the range.
void IBuffer::StoreAt(int64_t position, const uint8_t* bytes, int64_t n)
{
    while (n > 0) {
        // Wrapping again on each round turns a position equal to the size into 0. With size 8,
        // four bytes at position 6 go to 6 and 7, then to 0 and 1.
        position = WrapPosition(position);
        const int64_t piece = std::min(n, int64_t{size} - position);
        std::memcpy(data + position, bytes, static_cast<size_t>(piece));
        bytes += piece;
        position += piece;
        n -= piece;
    }
}

void IBuffer::LoadAt(int64_t position, uint8_t* bytes, int64_t n) const
{
    while (n > 0) {
        position = WrapPosition(position);
        const int64_t piece = std::min(n, int64_t{size} - position);
        std::memcpy(bytes, data + position, static_cast<size_t>(piece));
        bytes += piece;
        position += piece;
        n -= piece;
    }
}

void IBuffer::ReadText(int64_t position, bool advance, RValue* out)
{
    const int64_t room = std::max<int64_t>(0, int64_t{size} - position);
    const auto* start = reinterpret_cast<const char*>(data) + (room > 0 ? position : 0);
    // The search for the terminator stops at the end of the block, also in a wrap buffer, so a
    // text does not continue at the start.
    const size_t length = room > 0 ? strnlen(start, static_cast<size_t>(room)) : 0;
    char* text = static_cast<char*>(MM_Alloc(length + 1, false));
    if (text != nullptr) {
        std::memcpy(text, start, length);
        text[length] = 0;
    }
    RValueSetStringOwned(out, text, text != nullptr ? length : 0);
    // The extra 1 steps over the terminator. It is added even when the text ran to the end without
    // one, which leaves the cursor one past the size.
    if (advance) cursor = ClampToNonNegativeInt32(position + static_cast<int64_t>(length) + 1);
}

int32_t IBuffer::Write(int32_t type, const RValue* value)
{
    // The cursor is aligned before the value is checked, so a failed write may still have moved
    // it.
    if (!AlignCursor()) return BufferStatus_Full;
    Encoded encoded;
    if (!Encode(type, value, false, &encoded)) return BufferStatus_UnknownType;
    const int64_t end = int64_t{cursor} + encoded.length;
    // The value is stored whole or not at all. A wrap buffer is never full, and a grow buffer
    // fails only when GrowToFit does.
    if (end > size && !Wraps() && (kind != BufferKind_Grow || !GrowToFit(end))) return BufferStatus_Full;
    StoreAt(cursor, encoded.from, encoded.length);
    if (Wraps()) {
        AdvanceWrapped(end);
        // Once a write reaches the end, bytes up to there have been written, so the whole block
        // counts as used although the cursor is back near the start.
        RaiseUsed(end >= size ? size : cursor);
    } else {
        cursor = static_cast<int32_t>(end);
        RaiseUsed(cursor);
    }
    return 0;
}

int32_t IBuffer::WriteElements(int32_t type, const void* source, int32_t count)
{
    if (type != BufferType_U8) return BufferStatus_WrongType;
    if (count <= 0) return 0;
    const int64_t end = int64_t{cursor} + count;
    // There is no wrapping here: a wrap buffer reports full at its end like a fixed one.
    if (end > size) {
        if (kind != BufferKind_Grow || end > kBufferMaxSize) return BufferStatus_Full;
        // At least doubles the size, or goes straight to `end` if that is larger, so repeated
        // small appends do not reallocate each time.
        Resize(static_cast<int32_t>(std::min(std::max(2 * int64_t{size}, end), kBufferMaxSize)));
        if (end > size) return BufferStatus_Full;
    }
    std::memcpy(data + cursor, source, static_cast<size_t>(count));
    cursor = static_cast<int32_t>(end);
    RaiseUsed(cursor);
    return 0;
}

int32_t IBuffer::Read(int32_t type, RValue* out)
{
    SetResult(out, RValue_Real(0));
    const int32_t width = BufferTypeSize(type);
    // The second test is needed for grow buffers, whose alignment step succeeds past the end.
    const bool inside = AlignCursor() && cursor < size;
    if (!inside && (IsTextType(type) || !Wraps())) {
        SetResult(out, RValue_Real(kBufferOutsideValue));
        return -1;
    }
    if (IsTextType(type)) {
        ReadText(cursor, true, out);
        return 0;
    }
    // An unknown type fails with the real 0 set above, not with the outside value.
    if (width == 0) return -1;
    // A number that would cross the end is refused. In a wrap buffer of size 10, a 4-byte read at
    // 8 takes bytes 8, 9, 0 and 1 instead.
    if (int64_t{cursor} + width > size && !Wraps()) {
        SetResult(out, RValue_Real(kBufferOutsideValue));
        return -1;
    }
    uint8_t bytes[8];
    LoadAt(cursor, bytes, width);
    if (Wraps()) AdvanceWrapped(int64_t{cursor} + width);
    else cursor += width;
    SetResult(out, Decode(type, bytes));
    return 0;
}

int32_t IBuffer::Seek(int32_t base, int32_t offset)
{
    switch (base) {
    case 0:
        // There is no upper limit, so the cursor may stand past the end until a later read or
        // write deals with it.
        cursor = std::max(0, offset);
        wrapPhase = 0;
        break;
    case 1: {
        int64_t target = int64_t{cursor} + offset;
        if (Wraps() && target < 0) {
            // Adds just enough whole rounds to make the target non-negative and takes their share
            // out of the phase. With size 10, alignment 4, cursor 2 and phase 2, an offset of -5
            // gives target -3, one round, phase 0 and cursor 7, which is the unwrapped 12 - 5.
            const int64_t wraps = (-target + size - 1) / size;
            const int64_t lost = (wraps % alignment) * (size % alignment);
            wrapPhase = static_cast<int32_t>(Buffer_PositiveRemainder(wrapPhase - lost, alignment));
            target += wraps * size;
        }
        if (Wraps()) AdvanceWrapped(target);
        else cursor = ClampToNonNegativeInt32(target);
        break;
    }
    case 2:
        // The offset counts back from the end: 3 in a block of 10 gives 7. Negative offsets stay
        // at the end, and ones beyond the size give 0.
        cursor = size - std::min(size, std::max(0, offset));
        wrapPhase = 0;
        break;
    default: break;
    }
    return cursor;
}

void IBuffer::Peek(int32_t position, int32_t type, RValue* out)
{
    // A negative position leaves `out` untouched, even in a wrap buffer; so does the range check
    // below.
    if (position < 0) return;
    const int64_t at = WrapPosition(position);
    const int32_t width = BufferTypeSize(type);
    // Texts have width 0 here, so a text peek exactly at the end passes and gives an empty text.
    if (!Wraps() && at > int64_t{size} - width) return;
    if (IsTextType(type)) {
        ReadText(at, false, out);
        return;
    }
    if (width == 0) {
        SetResult(out, RValue_Real(0));
        return;
    }
    uint8_t bytes[8];
    LoadAt(at, bytes, width);
    SetResult(out, Decode(type, bytes));
}

void IBuffer::Poke(int32_t position, int32_t type, const RValue* value)
{
    if (position < 0) return;
    Encoded encoded;
    if (!Encode(type, value, false, &encoded)) return;
    const int64_t at = WrapPosition(position);
    // Poke does not grow the block; a value that would cross the end of a non-wrapping buffer is
    // dropped whole.
    if (!Wraps() && at > int64_t{size} - encoded.length) return;
    StoreAt(at, encoded.from, encoded.length);
    // For a poke that wraps, this sum passes the size, and RaiseUsed limits it to the whole block.
    RaiseUsed(at + encoded.length);
}

int32_t IBuffer::Resize(int32_t newSize)
{
    // A refused size or a failed allocation changes nothing, and the returned used size does not
    // show it, so callers compare `size` afterwards.
    if (newSize < 0 || newSize > kBufferMaxSize) return usedSize;
    const int64_t bytes = int64_t{newSize} + alignment;
    auto* block = static_cast<uint8_t*>(MM_Alloc(static_cast<uint64_t>(bytes), true));
    if (block == nullptr) return usedSize;
    uint8_t* aligned = block + Buffer_PositiveRemainder(-static_cast<int64_t>(reinterpret_cast<uintptr_t>(block)), alignment);
    // Copies from `data`, not the raw block, because the distance to the aligned start can differ
    // between the two blocks. This has to happen before the old block is freed.
    if (data != nullptr) std::memcpy(aligned, data, static_cast<size_t>(std::min(size, newSize)));
    if (ownsBlock) MemoryManager_Free(rawBlock);
    rawBlock = block;
    allocatedBytes = bytes;
    data = aligned;
    // Memory lent by a caller was not freed above, but the new block is the buffer's own and the
    // destructor must release it.
    ownsBlock = true;
    size = newSize;
    if (cursor >= size) {
        cursor = 0;
        wrapPhase = 0;
    }
    // Cut first, so that RaiseUsed finds its lower bound within the new size.
    usedSize = std::min(usedSize, size);
    RaiseUsed(cursor);
    return usedSize;
}

int32_t IBuffer::ReadBytes(void* destination, int32_t elementSize, int32_t count)
{
    // Computed in 64 bits and capped so that the returned count fits an int32.
    const int64_t n = std::min<int64_t>(int64_t{elementSize} * count, INT32_MAX);
    if (n <= 0 || size == 0) return 0;
    if (Wraps()) {
        LoadAt(cursor, static_cast<uint8_t*>(destination), n);
        cursor = static_cast<int32_t>(Buffer_PositiveRemainder(int64_t{cursor} + n, size));
        return static_cast<int32_t>(n);
    }
    cursor = std::max(0, cursor);
    if (cursor >= size) return 0;
    // A short read is allowed: with 2 bytes left and 4 wanted, 2 are copied and returned.
    const int64_t read = std::min(n, int64_t{size} - cursor);
    std::memcpy(destination, data + cursor, static_cast<size_t>(read));
    cursor += static_cast<int32_t>(read);
    return static_cast<int32_t>(read);
}

int32_t IBuffer::WriteBytes(const void* source, int32_t elementSize, int32_t count)
{
    int64_t n = int64_t{elementSize} * count;
    if (n <= 0) {
        // An empty write still extends the used size up to the cursor, for instance after a seek
        // forward.
        RaiseUsed(cursor);
        return 0;
    }
    const int64_t start = std::max(0, cursor);
    if (kind == BufferKind_Grow && start + n > size) {
        if (start + n > kBufferMaxSize) return 0;
        // Grows to exactly the needed size, without the doubling that Write uses.
        Resize(static_cast<int32_t>(start + n));
        if (start + n > size) return 0;
    }
    if (size == 0) return 0;
    if (Wraps()) {
        n = std::min<int64_t>(n, INT32_MAX);
        StoreAt(start, static_cast<const uint8_t*>(source), n);
        RaiseUsed(start + n >= size ? size : start + n);
        cursor = static_cast<int32_t>(Buffer_PositiveRemainder(start + n, size));
        return static_cast<int32_t>(n);
    }
    if (start >= size) return 0;
    // Unlike Write, this stores what fits: 4 bytes at cursor 8 of a fixed block of 10 store 2 and
    // return 2.
    n = std::min(n, int64_t{size} - start);
    std::memcpy(data + start, source, static_cast<size_t>(n));
    cursor = static_cast<int32_t>(start + n);
    RaiseUsed(cursor);
    return static_cast<int32_t>(n);
}

char* IBuffer::ReadString()
{
    char* text = nullptr;
    // Goes through the virtual Read, so a fast buffer, which takes single bytes only, gives null.
    if (Read(BufferType_String, &scratch) == 0 && RValueKind(&scratch) == ValueKind_String)
        text = MemoryManager_StrDup(RValueStringText(&scratch) ? RValueStringText(&scratch) : "");
    // The text was duplicated, so the scratch value can be released; unsetting it keeps the
    // destructor from releasing it again.
    RValueFree(&scratch);
    RValueSetUnset(&scratch);
    return text;
}

int32_t IBuffer::WriteString(const char* text)
{
    RValueInitString(&scratch, text != nullptr ? text : "\x04");
    const int32_t result = Write(BufferType_String, &scratch);
    RValueFree(&scratch);
    RValueSetUnset(&scratch);
    return result;
}

bool IBuffer::UsedRange(int32_t offset, int32_t rangeSize, int64_t* start, int64_t* length) const
{
    if (usedSize <= 0) return false;
    *start = std::clamp(offset, 0, usedSize - 1);
    // A negative size means everything used from the start on: with 10 bytes used, offset 4 and
    // size -1 give 6 bytes. An offset past the used bytes is pulled back to the last one, so
    // offset 20 gives start 9 and length 1.
    const int64_t wanted = rangeSize < 0 ? usedSize : rangeSize;
    *length = std::min(wanted, usedSize - *start);
    return *length > 0;
}

int32_t Buffer_Fast::Write(int32_t type, const RValue* value)
{
    if (type != BufferType_U8) return BufferStatus_WrongType;
    // Only the upper bound needs testing, because the cursor is kept non-negative.
    if (cursor >= size) return BufferStatus_Full;
    data[cursor++] = static_cast<uint8_t>(ArgInt32(value, 0));
    RaiseUsed(cursor);
    return 0;
}

int32_t Buffer_Fast::Read(int32_t type, RValue* out)
{
    RValueFree(out);
    *out = RValue_Real(0);
    // On failure `out` keeps the real 0, and the status tells a wrong type from the end of the
    // block; the base class returns -1 for both.
    if (type != BufferType_U8) return BufferStatus_WrongType;
    if (cursor >= size) return BufferStatus_Full;
    out->real = data[cursor++];
    return 0;
}

// Replaces `out` in every case, so a position outside the block gives 0, where the base class
// leaves the old value.
void Buffer_Fast::Peek(int32_t position, int32_t type, RValue* out)
{
    RValueFree(out);
    *out = RValue_Real(0);
    if (type == BufferType_U8 && position >= 0 && position < size) out->real = data[position];
}

void Buffer_Fast::Poke(int32_t position, int32_t type, const RValue* value)
{
    if (type != BufferType_U8 || position < 0 || position >= size) return;
    data[position] = static_cast<uint8_t>(ArgInt32(value, 0));
    RaiseUsed(int64_t{position} + 1);
}

void IBuffer::Fill(int32_t offset, int32_t count, int32_t type, const RValue* value, int32_t stride, bool clearGaps)
{
    if (size == 0 || type < BufferType_U8 || type > BufferType_Text) return;
    Encoded encoded;
    if (!Encode(type, value, true, &encoded)) return;
    int64_t length = count < 0 ? size : count;
    int64_t start = offset;
    if (Wraps()) {
        start = Buffer_PositiveRemainder(offset, size);
        // Going round the block more than once rewrites the same bytes.
        length = std::min<int64_t>(length, size);
    } else {
        if (offset < 0 || offset >= size) return;
        // Fill never grows a buffer: a range past the end is cut to the block.
        length = std::min<int64_t>(length, int64_t{size} - offset);
    }
    const int64_t end = start + length;
    // A stride shorter than the value cuts the value, so a 4-byte type with stride 2 stores only
    // its first two bytes each time. An empty text gives 0 and skips the loop, and the last gap
    // call then covers the whole range.
    const int64_t n = stride > 0 ? std::min<int64_t>(encoded.length, stride) : encoded.length;
    static const uint8_t zeros[1024] = {};
    auto gap = [&](int64_t from, int64_t to) {
        for (int64_t at = from; clearGaps && at < to;) {
            const int64_t piece = std::min<int64_t>(to - at, sizeof zeros);
            StoreAt(at, zeros, piece);
            at += piece;
        }
    };
    int64_t position = start;
    while (n > 0 && position < end) {
        // Without a stride each copy goes to the next aligned position. With alignment 4 and a
        // one-byte value over positions 1 to 11, the copies land at 4 and 8, and the gaps are 1-3,
        // 5-7 and 9-11.
        const int64_t copyAt = stride > 0 ? position : RoundUp(position, alignment);
        // A copy that would not fit whole is left out, and its place is handled as a gap after the
        // loop.
        if (copyAt + n > end) break;
        gap(position, copyAt);
        StoreAt(copyAt, encoded.from, n);
        position = stride > 0 ? copyAt + stride : copyAt + n;
        gap(copyAt + n, std::min(position, end));
    }
    gap(std::min(position, end), end);
    RaiseUsed(end >= size ? size : end);
}
