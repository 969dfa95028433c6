// CStream: a growable little-endian byte buffer with one read/write position, used for the hex
// text formats of the data structures and for zlib blocks inside assets. Its bytes are outside
// input: every read checks lengths against the bytes left and never touches memory past the size.
// Invariant: 0 <= position <= size; a borrowed stream never frees or reallocates its data.
#pragma once

#include <cstdint>

class CStream {
public:
    explicit CStream(int64_t n = 0);
    ~CStream();
    CStream(const CStream&) = delete;
    CStream& operator=(const CStream&) = delete;

    void Free();
    // whence 0: from the start, 1: from the position, 2: from the size. The result is kept within 0..size.
    int64_t Seek(int64_t offset, int whence);

    int64_t ReadBytes(void* out, int64_t n);
    // A value that lies only partly before the size reads as 0 and consumes the rest of the stream.
    int32_t ReadInt32();
    int64_t ReadInt64();
    double ReadReal();
    // A 32-bit length, then that many bytes as a new NUL-terminated text (null for length 0).
    // A length that is cut short, or longer than the bytes left, fails: null, the rest of the
    // stream consumed, and false.
    bool ReadString(char** out);

    int64_t WriteBytes(const void* bytes, int64_t n);
    void WriteInt32(int32_t value);
    void WriteInt64(int64_t value);
    void WriteReal(double value);
    void WriteString(const char* text);

    void FromHexString(const char* text);
    int64_t ToHexString(char** out);

    uint64_t borrowed;
    int64_t size;
    int64_t position;
    uint8_t* data;

private:
    bool ReadFixed(void* out, int64_t n);
    bool Reserve(int64_t needed);
};
static_assert(sizeof(CStream) == 32);

// The largest inflated block ZDecompressStream makes when its caller names no size of its own.
constexpr int64_t kZDecompressOutputLimit = int64_t{256} << 20;

// The runner's one inflate: one whole zlib stream into a new memory-manager block of at most
// `outputLimit` bytes, or null. With `report`, a failure prints "inflateInit failed with
// error:%d\n" or "inflate failed with error:%d %s\n" on the debug console; passing the limit is
// reported as Z_BUF_ERROR with a text naming the limit.
uint8_t* ZInflate(const uint8_t* input, int64_t inputLength, int64_t outputLimit, int64_t* outputLength, bool report);

// Inflates the zlib block at the source's position: a 32-bit length L, then L bytes of zlib
// data (L = 0: the whole source is the zlib data). Returns a new stream at position 0, or null
// when L runs past the end, the data is corrupt or cut short, or it inflates past outputLimit.
CStream* ZDecompressStream(CStream* source, int64_t outputLimit = kZDecompressOutputLimit);
