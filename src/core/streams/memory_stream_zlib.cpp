/*
 * Inflates zlib data into a memory-manager block that grows as output arrives, never past the
 * caller's limit. ZDecompressStream takes its input from a stream and wraps the block in a new
 * one, while ZInflate works on plain bytes and hands over the block itself. Both run the same
 * Inflate loop, which leaves a partial block in its output on failure, so both must free it then.
 */
#include "core/streams/memory_stream.h"

#include "core/consoles/console.h"
#include "core/memory/memory_manager.h"

#include <zlib.h>

#include <algorithm>
#include <string>

namespace {

constexpr int64_t kInputChunk = 16384;

voidpf ZAlloc(voidpf, uInt items, uInt size)
{
    // One factor is widened first, so the product of two 32-bit numbers cannot overflow.
    return MemoryManager_Alloc(uint64_t{items} * size, __FILE__, __LINE__, false);
}

void ZFree(voidpf, voidpf address) { MemoryManager_Free(address); }

// Inflated bytes in a block of the memory manager, grown by doubling up to the caller's limit.
struct InflateOutput {
    uint8_t* data = nullptr;
    int64_t capacity = 0;
    int64_t length = 0;
};

bool Grow(InflateOutput* out, int64_t limit)
{
    // At the limit growth is refused, which the loop reports as output too large. Below it,
    // capacities run 16384, 32768, 65536 and so on, with the last step cut to the limit.
    if (out->capacity >= limit) return false;
    int64_t capacity = std::min(limit, std::max(out->capacity * 2, kInputChunk));
    auto* block = static_cast<uint8_t*>(MM_Realloc(out->data, static_cast<uint64_t>(capacity)));
    if (!block) return false;
    out->data = block;
    out->capacity = capacity;
    return true;
}

// True when the input holds one whole zlib stream whose output fits the limit.
bool Inflate(const uint8_t* input, int64_t inputLength, InflateOutput* out, int64_t limit, bool report)
{
    z_stream z{};
    z.zalloc = ZAlloc;
    z.zfree = ZFree;
    const int started = inflateInit(&z);
    if (started != Z_OK) {
        if (report) DebugConsolePrintf("inflateInit failed with error:%d\n", started);
        return false;
    }
    bool full = false;
    int64_t consumed = 0;
    int status = Z_OK;
    // Z_OK means there is more to do. Any other status ends the loop, and only Z_STREAM_END counts
    // as success; bytes after the end of the stream are not examined.
    while (status == Z_OK) {
        // New input is given only once the last chunk is used up, because zlib keeps its own place
        // in it.
        if (z.avail_in == 0 && consumed < inputLength) {
            z.next_in = const_cast<Bytef*>(input + consumed);
            z.avail_in = static_cast<uInt>(std::min(kInputChunk, inputLength - consumed));
            consumed += z.avail_in;
        }
        // The first pass starts with capacity 0 and so allocates here. Success therefore comes
        // with a block even when the output is empty, and a null from ZInflate means failure.
        if (out->length == out->capacity && !Grow(out, limit)) {
            full = true;
            break;
        }
        // zlib counts room in 32 bits, so a larger gap is offered in parts; what it leaves unused
        // is taken off below.
        auto room = static_cast<uInt>(std::min<int64_t>(out->capacity - out->length, UINT32_MAX));
        z.next_out = out->data + out->length;
        z.avail_out = room;
        // Z_BUF_ERROR here means the input ran out before the end of the zlib stream.
        status = inflate(&z, Z_NO_FLUSH);
        out->length += room - z.avail_out;
    }
    if (report && full) {
        DebugConsolePrintf("inflate failed with error:%d %s\n", Z_BUF_ERROR,
                           ("output larger than " + std::to_string(limit) + " bytes").c_str());
    } else if (report && status != Z_STREAM_END) {
        DebugConsolePrintf("inflate failed with error:%d %s\n", status, z.msg != nullptr ? z.msg : "");
    }
    inflateEnd(&z);
    return status == Z_STREAM_END;
}

}  // namespace

CStream* ZDecompressStream(CStream* source, int64_t outputLimit)
{
    int64_t remaining = source->size - source->position;
    // One to three bytes cannot hold the length. ReadInt32 would answer 0 for them, which would be
    // taken as the whole source being the input.
    if (remaining > 0 && remaining < 4) {
        source->position = source->size;
        return nullptr;
    }
    // A source already at its end also reads as 0 here, so its data is inflated from the start.
    auto length = static_cast<uint32_t>(source->ReadInt32());
    const uint8_t* input = source->data;
    int64_t inputLength = source->size;
    if (length != 0) {
        if (length > source->size - source->position) {
            source->position = source->size;
            return nullptr;
        }
        input = source->data + source->position;
        inputLength = length;
    }
    // The source moves past the block before inflating, so it ends up there even when the data
    // turns out to be corrupt.
    source->position = length != 0 ? source->position + length : source->size;

    DebugConsolePrintf("ZDecompressStream %d\n", static_cast<int>(length));
    InflateOutput out;
    bool inflated = Inflate(input, inputLength, &out, outputLimit, false);
    DebugConsolePrintf("Done ZDecompressStream\n");
    if (!inflated) {
        MemoryManager_Free(out.data);
        return nullptr;
    }
    // The block may be larger than the output; the size covers only the inflated bytes.
    auto* result = new CStream();
    // A new stream is not marked borrowed, so it owns this block and frees it.
    result->data = out.data;
    result->size = out.length;
    return result;
}

uint8_t* ZInflate(const uint8_t* input, int64_t inputLength, int64_t outputLimit, int64_t* outputLength, bool report)
{
    *outputLength = 0;
    InflateOutput out;
    if (!Inflate(input, inputLength, &out, outputLimit, report)) {
        MemoryManager_Free(out.data);
        return nullptr;
    }
    *outputLength = out.length;
    return out.data;
}
