// The "fioq" op-stream decoder and the "2zoq" bzip2 wrapper around it. Every byte is taken
// through a cursor that knows the end of the data, and a run never writes past the last pixel;
// a stream that ends before the last pixel refuses the image.
#include "gfx/textures/image_decode.h"

#include "core/collections/little_endian.h"
#include "core/memory/memory_manager.h"

#include <bzlib.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr uint32_t kHeaderSize = 12;
// The longest op ("1111RGBA" with four bytes) takes 5 bytes for one pixel.
constexpr uint64_t kMaxBytesPerPixel = 5;

struct ByteCursor {
    const uint8_t* data;
    uint32_t size;
    uint32_t position;

    bool Next(uint8_t& byte)
    {
        if (position >= size) {
            return false;
        }
        byte = data[position++];
        return true;
    }
};

struct FioqHeader {
    bool packed;  // "2zoq"
    int32_t width, height;
    uint32_t unpackedSize;
};

bool ReadHeader(const uint8_t* data, uint32_t size, FioqHeader& header)
{
    if (data == nullptr || size < kHeaderSize) {
        return false;
    }
    bool plain = std::memcmp(data, "fioq", 4) == 0;
    if (!plain && std::memcmp(data, "2zoq", 4) != 0) {
        return false;
    }
    header = {!plain, LittleEndian_Read<uint16_t>(data + 4), LittleEndian_Read<uint16_t>(data + 6),
              LittleEndian_Read<uint32_t>(data + 8)};
    return true;
}

int SignExtend(uint32_t value, int bits)
{
    int shift = 32 - bits;
    return static_cast<int32_t>(value << shift) >> shift;
}

struct Pixel {
    uint8_t r, g, b, a;
};

void AddToChannels(Pixel& p, int dr, int dg, int db, int da)
{
    p.r = static_cast<uint8_t>(p.r + dr);
    p.g = static_cast<uint8_t>(p.g + dg);
    p.b = static_cast<uint8_t>(p.b + db);
    p.a = static_cast<uint8_t>(p.a + da);
}

// Applies one op after its first byte to `current`: the pixel count it writes, 0 when the
// stream ends inside the op.
uint32_t ApplyOp(uint8_t op, ByteCursor& cursor, Pixel& current, const Pixel* index, bool& updatesIndex)
{
    uint8_t b1 = 0, b2 = 0;
    updatesIndex = true;
    if ((op & 0xC0) == 0x00) {
        current = index[op & 0x3F];
        updatesIndex = false;
        return 1;
    }
    if ((op & 0xE0) == 0x40) {
        updatesIndex = false;
        return (op & 0x1Fu) + 1;
    }
    if ((op & 0xE0) == 0x60) {
        updatesIndex = false;
        return cursor.Next(b1) ? ((op & 0x1Fu) << 8 | b1) + 33 : 0;
    }
    if ((op & 0xC0) == 0x80) {
        AddToChannels(current, SignExtend(op >> 4 & 3, 2), SignExtend(op >> 2 & 3, 2), SignExtend(op & 3, 2), 0);
        return 1;
    }
    if ((op & 0xE0) == 0xC0) {
        if (!cursor.Next(b1)) {
            return 0;
        }
        AddToChannels(current, SignExtend(op & 0x1F, 5), SignExtend(b1 >> 4, 4), SignExtend(b1 & 0xF, 4), 0);
        return 1;
    }
    if ((op & 0xF0) == 0xE0) {
        if (!cursor.Next(b1) || !cursor.Next(b2)) {
            return 0;
        }
        uint32_t v = (op & 0xFu) << 16 | uint32_t{b1} << 8 | b2;
        AddToChannels(current, SignExtend(v >> 15 & 0x1F, 5), SignExtend(v >> 10 & 0x1F, 5),
            SignExtend(v >> 5 & 0x1F, 5), SignExtend(v & 0x1F, 5));
        return 1;
    }
    uint8_t* channels[4] = {&current.r, &current.g, &current.b, &current.a};
    for (int bit = 3; bit >= 0; --bit) {
        if ((op >> bit & 1) != 0 && !cursor.Next(*channels[3 - bit])) {
            return 0;
        }
    }
    return 1;
}

}  // namespace

// Where decoding stands between bands of rows: the op stream, the index, the current pixel and
// the pixels the last op has still to write.
struct FioqRows {
    std::vector<uint8_t> unpacked;  // the inner image of a "2zoq" one
    ByteCursor cursor;
    uint32_t width, rowsLeft;
    Pixel index[64] = {};
    Pixel current = {0, 0, 0, 255};
    uint32_t repeat = 0;
};

namespace {

bool RunOps(FioqRows& state, uint32_t pixelCount, uint8_t* out)
{
    uint32_t written = 0;
    while (written < pixelCount) {
        if (state.repeat == 0) {
            uint8_t op = 0;
            bool updatesIndex = false;
            state.repeat = state.cursor.Next(op) ? ApplyOp(op, state.cursor, state.current, state.index, updatesIndex) : 0;
            if (state.repeat == 0) {
                return false;
            }
            if (updatesIndex) {
                const Pixel& p = state.current;
                state.index[(p.r ^ p.g ^ p.b ^ p.a) & 63] = p;
            }
        }
        const uint32_t count = std::min(state.repeat, pixelCount - written);
        for (uint32_t end = written + count; written < end; ++written) {
            std::memcpy(out + size_t{written} * 4, &state.current, 4);
        }
        state.repeat -= count;
    }
    return true;
}

// The longest run writes 8224 pixels from two bytes. A stream too short to cover the image is
// refused before its pixels are allocated, so a few bytes cannot claim a gigabyte.
constexpr uint64_t kMostPixelsPerOpByte = 4112;

bool OpsCanCover(uint32_t size, uint32_t pixelCount)
{
    return uint64_t{pixelCount} <= uint64_t{size - kHeaderSize} * kMostPixelsPerOpByte;
}

bool SizeAcceptable(const FioqHeader& header)
{
    return header.width > 0 && header.height > 0 && header.width <= kImageMaxSide && header.height <= kImageMaxSide;
}

// The inner "fioq" image of a "2zoq" one, or empty when its size is implausible or bzip2 fails.
// The buffer grows with the bytes bzip2 actually produces, up to the size the header claims, so a
// few bytes that claim a gigabyte cost only what they unpack to.
std::vector<uint8_t> Unpack(const uint8_t* data, uint32_t size, const FioqHeader& outer)
{
    uint64_t limit = kHeaderSize + uint64_t(outer.width) * uint64_t(outer.height) * kMaxBytesPerPixel;
    if (outer.unpackedSize < kHeaderSize || outer.unpackedSize > limit) {
        return {};
    }
    bz_stream stream{};
    if (BZ2_bzDecompressInit(&stream, 0, 1) != BZ_OK) {
        return {};
    }
    constexpr size_t kPiece = 64 << 10;
    std::vector<uint8_t> unpacked;
    stream.next_in = const_cast<char*>(reinterpret_cast<const char*>(data + kHeaderSize));
    stream.avail_in = size - kHeaderSize;
    int status = BZ_OK;
    while (status == BZ_OK) {
        const size_t produced = unpacked.size();
        if (produced == outer.unpackedSize) {
            break;  // full, with the stream still going on: more than the header claims
        }
        unpacked.resize(produced + std::min<size_t>(kPiece, outer.unpackedSize - produced));
        stream.next_out = reinterpret_cast<char*>(unpacked.data() + produced);
        stream.avail_out = static_cast<unsigned int>(unpacked.size() - produced);
        status = BZ2_bzDecompress(&stream);
        unpacked.resize(unpacked.size() - stream.avail_out);
        if (status == BZ_OK && stream.avail_in == 0 && stream.avail_out != 0) {
            break;  // the data ends before the stream does
        }
    }
    BZ2_bzDecompressEnd(&stream);
    if (status != BZ_STREAM_END) {
        return {};
    }
    return unpacked;
}

}  // namespace

FioqRows* GR_Image_FioqOpen(const void* data, uint32_t size, int32_t* width, int32_t* height)
{
    auto* bytes = static_cast<const uint8_t*>(data);
    FioqHeader outer{};
    if (!ReadHeader(bytes, size, outer) || !SizeAcceptable(outer)) {
        return nullptr;
    }
    auto* rows = new FioqRows{};
    uint32_t innerSize = size;
    if (outer.packed) {
        rows->unpacked = Unpack(bytes, size, outer);
        bytes = rows->unpacked.data();
        innerSize = static_cast<uint32_t>(rows->unpacked.size());
    }
    FioqHeader inner{};
    if (!ReadHeader(bytes, innerSize, inner) || inner.packed || inner.width != outer.width
        || inner.height != outer.height || !OpsCanCover(innerSize, uint32_t(inner.width) * uint32_t(inner.height))) {
        delete rows;
        return nullptr;
    }
    rows->cursor = ByteCursor{bytes, innerSize, kHeaderSize};
    rows->width = uint32_t(inner.width);
    rows->rowsLeft = uint32_t(inner.height);
    *width = inner.width;
    *height = inner.height;
    return rows;
}

bool GR_Image_FioqReadRows(FioqRows* rows, uint32_t count, uint8_t* out)
{
    if (count > rows->rowsLeft) {
        return false;
    }
    rows->rowsLeft -= count;
    return RunOps(*rows, rows->width * count, out);
}

void GR_Image_FioqClose(FioqRows* rows) { delete rows; }

uint8_t* GR_Image_DecodeFioq(const void* data, uint32_t size, int32_t* width, int32_t* height)
{
    int32_t w = 0, h = 0;
    FioqRows* rows = GR_Image_FioqOpen(data, size, &w, &h);
    if (rows == nullptr) {
        return nullptr;
    }
    auto* pixels = static_cast<uint8_t*>(MM_Alloc(uint64_t(w) * uint64_t(h) * 4, false));
    if (pixels != nullptr && !GR_Image_FioqReadRows(rows, uint32_t(h), pixels)) {
        MemoryManager_Free(pixels);
        pixels = nullptr;
    }
    GR_Image_FioqClose(rows);
    if (pixels != nullptr) {
        *width = w;
        *height = h;
    }
    return pixels;
}

bool GR_Image_FioqGetSize(const void* data, uint32_t size, int32_t* width, int32_t* height)
{
    FioqHeader header{};
    if (!ReadHeader(static_cast<const uint8_t*>(data), size, header)) {
        return false;
    }
    *width = header.width;
    *height = header.height;
    return true;
}
