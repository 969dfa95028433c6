// IBuffer: the runner's binary buffer, a block of bytes with a size, a cursor, an alignment and a
// kind that decides what happens at the end of the block. Scripts reach it through the buffer
// table; the runner writes saved values, file streams and received bytes into it.
// Invariants: 0 <= used size <= size <= kBufferMaxSize; every read and write stays inside the
// block whatever position or size a script passes. Positions, sizes and alignment steps are
// computed in 64 bits, so a cursor near INT32_MAX cannot wrap to a negative one.
// The data pointer stays put until Resize replaces the block: native code that took it (through
// buffer_get_address) holds freed memory after a resize, as the buffer builtins document.
#pragma once

#include "core/values/value.h"

#include <cstdint>

enum BufferKind : int32_t {
    BufferKind_Fixed = 0,
    BufferKind_Grow = 1,
    BufferKind_Wrap = 2,
    BufferKind_Fast = 3,
    BufferKind_VBuffer = 4,  // behaves as fixed
};

enum BufferType : int32_t {
    BufferType_U8 = 1,
    BufferType_S8 = 2,
    BufferType_U16 = 3,
    BufferType_S16 = 4,
    BufferType_U32 = 5,
    BufferType_S32 = 6,
    BufferType_F16 = 7,
    BufferType_F32 = 8,
    BufferType_F64 = 9,
    BufferType_Bool = 10,
    BufferType_String = 11,  // the text and one 0 byte
    BufferType_U64 = 12,
    BufferType_Text = 13,  // the text without a terminator
};

constexpr int32_t BufferStatus_UnknownType = -1;
constexpr int32_t BufferStatus_Full = -2;
constexpr int32_t BufferStatus_WrongType = -4;
// The value a read out of range leaves in its out value.
constexpr double kBufferOutsideValue = -3.0;

// The largest size a buffer may have: room for the alignment on top stays inside int32.
constexpr int64_t kBufferMaxSize = int64_t{INT32_MAX} - 1024;

// The remainder of a division taken into [0, divisor): where a wrapping position or an alignment
// step lands.
inline int64_t Buffer_PositiveRemainder(int64_t value, int64_t divisor)
{
    const int64_t remainder = value % divisor;
    return remainder < 0 ? remainder + divisor : remainder;
}

// The width of a data type, 0 for the texts and unknown codes (buffer_sizeof).
int32_t BufferTypeSize(int32_t type);

// binary16 conversions: writing rounds half away from zero and gives infinity for anything that
// does not fit; reading is exact.
uint16_t Float16_FromDouble(double value);
double Float16_ToDouble(uint16_t bits);

class IBuffer {
public:
    IBuffer(const IBuffer&) = delete;
    IBuffer& operator=(const IBuffer&) = delete;
    virtual ~IBuffer();

    // 0, BufferStatus_UnknownType for a bad type or a value without text, BufferStatus_Full when a
    // buffer that cannot grow or wrap has no room (or growth would pass kBufferMaxSize).
    virtual int32_t Write(int32_t type, const RValue* value);
    // Bytes at the cursor without alignment; only type 1.
    virtual int32_t WriteElements(int32_t type, const void* source, int32_t count);
    // 0, or -1 with `out` set (the real kBufferOutsideValue when outside the block).
    virtual int32_t Read(int32_t type, RValue* out);
    // base 0 from the start, 1 relative, 2 from the end; the new cursor.
    int32_t Seek(int32_t base, int32_t offset);
    virtual void Peek(int32_t position, int32_t type, RValue* out);
    virtual void Poke(int32_t position, int32_t type, const RValue* value);
    // The new used size; a negative or too large size leaves the buffer as it is.
    int32_t Resize(int32_t newSize);

    // Untyped copies of elementSize x count bytes at the cursor; the number of bytes copied.
    int32_t ReadBytes(void* destination, int32_t elementSize, int32_t count);
    int32_t WriteBytes(const void* source, int32_t elementSize, int32_t count);
    // The type-11 value at the cursor as a new memory-manager text, or null.
    char* ReadString();
    // A null text writes the one-character text "\x04", which the value reader knows.
    int32_t WriteString(const char* text);

    // Copies of the encoded value at every aligned position (or every `stride` bytes) of the
    // range; gaps become zeros when `clearGaps` is set. Types 3 to 6 all take the value as int32.
    void Fill(int32_t offset, int32_t count, int32_t type, const RValue* value, int32_t stride, bool clearGaps);
    // Bytes of this buffer into another, with both buffers' wrap and growth rules.
    void CopyTo(int32_t sourceOffset, int32_t count, IBuffer* destination, int32_t destinationOffset);

    // The used bytes of the range (offset, size) as the file, base64 and compression paths take it:
    // false when nothing is used.
    bool UsedRange(int32_t offset, int32_t size, int64_t* start, int64_t* length) const;

    // Digests of `size` bytes from `offset` (size < 0: the whole block; a wrap buffer continues
    // from its start) as lower-case hexadecimal texts, and the CRC-32 register as a real. MD5 of
    // an empty buffer leaves `out` as it is.
    void MD5(RValue* out, int32_t offset, int32_t size) const;
    void SHA1(RValue* out, int32_t offset, int32_t size) const;
    void CRC32(RValue* out, int32_t offset, int32_t size) const;
    // The used range as base64 text (out untouched when nothing is used).
    void Base64Encode(RValue* out, int32_t offset, int32_t size) const;
    // Decodes the text into the buffer at the offset with the copy rules; false for no bytes.
    bool Base64Decode(const char* text, int32_t offset, int32_t size);
    // The used range as one zlib stream, or null; the caller owns the block.
    uint8_t* Compress(int32_t offset, int32_t size, int32_t* compressedSize) const;
    // The used bytes inflated (at most kZDecompressOutputLimit), or null with the reason printed.
    uint8_t* Decompress(int32_t* outSize) const;

    uint8_t* rawBlock = nullptr;
    int64_t allocatedBytes = 0;
    uint8_t* data = nullptr;
    int32_t size = 0;
    int32_t alignment = 1;
    int32_t kind = BufferKind_Grow;
    int32_t cursor = 0;
    int32_t usedSize = 0;
    int32_t wrapPhase = 0;
    RValue scratch = RValue_Real(0);
    bool ownsBlock = true;
    int32_t asyncUsers = 0;
    // Unique in the process: a new buffer at a deleted one's address and index is another buffer.
    const uint64_t serial;

    // A standard buffer (kinds 0, 1, 2 and 4) over the given memory, used as both raw block and
    // data without a copy; freed by the buffer when `owns` is set.
    static IBuffer* ConstructOnMemory(uint8_t* memory, int32_t size, int32_t kind, int32_t requestedAlignment, bool owns);

protected:
    // An empty grow buffer (no block, alignment 1), for buffers a later load or decode fills.
    IBuffer();
    // A cleared block of `size` bytes aligned to the alignment (a power of two, 1..1024, at least
    // the request); size is clamped to 0..kBufferMaxSize.
    IBuffer(int32_t size, int32_t kind, int32_t requestedAlignment);
    // The given memory as both raw block and data; freed by the buffer when `owns` is set.
    IBuffer(uint8_t* memory, int32_t size, int32_t kind, int32_t requestedAlignment, bool owns);

    bool Wraps() const { return kind == BufferKind_Wrap && size > 0; }
    template <typename Visit>
    void VisitRange(int32_t offset, int32_t count, Visit visit) const;
    void RaiseUsed(int64_t end);

private:
    // Moves the cursor to the next aligned position and, for a wrap buffer, back into the block;
    // false when it lies at or past the end of a buffer that neither grows nor wraps.
    bool AlignCursor();
    void AdvanceWrapped(int64_t steps);
    bool GrowToFit(int64_t end);
    void StoreAt(int64_t position, const uint8_t* bytes, int64_t n);
    void LoadAt(int64_t position, uint8_t* bytes, int64_t n) const;
    void ReadText(int64_t position, bool advance, RValue* out);
    int64_t WrapPosition(int64_t position) const;
};

// Kinds 0, 1, 2 and 4.
class Buffer_Standard : public IBuffer {
public:
    Buffer_Standard() = default;
    Buffer_Standard(int32_t size, int32_t kind, int32_t requestedAlignment) : IBuffer(size, kind, requestedAlignment) {}
    Buffer_Standard(uint8_t* memory, int32_t size, int32_t kind, int32_t requestedAlignment, bool owns)
        : IBuffer(memory, size, kind, requestedAlignment, owns)
    {
    }
    ~Buffer_Standard() override = default;
};

// Kind 3: single bytes only, no alignment, growth or wrap; reads give reals.
class Buffer_Fast final : public IBuffer {
public:
    explicit Buffer_Fast(int32_t size) : IBuffer(size, BufferKind_Fast, 1) {}
    ~Buffer_Fast() override = default;

    int32_t Write(int32_t type, const RValue* value) override;
    int32_t Read(int32_t type, RValue* out) override;
    void Peek(int32_t position, int32_t type, RValue* out) override;
    void Poke(int32_t position, int32_t type, const RValue* value) override;
};

// Copies count bytes of a source block (count < 0: all of it) into the buffer at a destination
// offset with the growth and wrap rules the flags name. The final destination position, or -1
// when the buffer or source is missing, the source is empty or nothing can be written.
int32_t Buffer_CopyMemoryIn(IBuffer* buffer, const uint8_t* source, int32_t sourceLength, int32_t sourceOffset,
                            int32_t count, int32_t destinationOffset, bool mayGrow, bool destinationWraps,
                            bool sourceWraps);
// The same copy between two plain blocks (no growth, no used size).
int32_t Buffer_CopyBlock(uint8_t* destination, int32_t destinationLength, const uint8_t* source, int32_t sourceLength,
                         int32_t sourceOffset, int32_t count, int32_t destinationOffset, bool destinationWraps,
                         bool sourceWraps);
