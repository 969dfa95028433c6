// The digests, base64 and zlib forms of a buffer's bytes.
#include "core/collections/checksum_crc32.h"
#include "core/collections/md5.h"
#include "core/collections/sha1.h"
#include "core/memory/memory_manager.h"
#include "core/streams/buffer.h"
#include "core/streams/memory_stream.h"
#include "core/text/base64.h"
#include "core/text/shared_text.h"
#include "core/values/value_copy.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

// The pieces of the range in order: a wrap buffer brings the offset into the block and goes on
// from its start; other kinds clamp the offset and stop at the end.
template <typename Visit>
void IBuffer::VisitRange(int32_t offset, int32_t count, Visit visit) const
{
    // An empty buffer must leave here: below, the wrap branch would divide by zero and the clamp
    // would get an upper bound of -1.
    if (size == 0) return;
    // A negative count asks for the whole size; outside wrap buffers it is cut again to what lies
    // after the offset.
    int64_t remaining = count < 0 ? size : count;
    int64_t position = offset;
    if (kind == BufferKind_Wrap) {
        // The remainder keeps the sign of the offset, so a negative one is lifted by one size:
        // with size 10, offset -3 stays -3 here and becomes 7.
        position %= size;
        if (position < 0) position += size;
    } else {
        // An offset past the end lands on the last byte instead of failing: with size 10, offset
        // 12 and count 5, the position is 9 and one byte is visited.
        position = std::clamp<int64_t>(position, 0, size - 1);
        remaining = std::min(remaining, size - position);
    }
    // Only a wrap buffer can go round more than once. With size 10, offset 7 and count 15 the
    // pieces are 3, 10 and 2 bytes, so a count above the size visits bytes again.
    while (remaining > 0) {
        const int64_t piece = std::min(remaining, size - position);
        visit(data + position, static_cast<size_t>(piece));
        remaining -= piece;
        position = 0;
    }
}

namespace {

void SetText(RValue* out, const std::string& text)
{
    // The old value is released before the new text is stored, so `out` must already hold a valid
    // value.
    RValueFree(out);
    RValueInitString(out, text.c_str());
}

std::string Hex(const uint8_t* bytes, size_t count)
{
    std::string text;
    char pair[3];
    for (size_t i = 0; i < count; ++i) {
        // The zero padding keeps two digits for small bytes: 10 gives "0a", so the text is twice
        // as long as the digest.
        std::snprintf(pair, sizeof pair, "%02x", bytes[i]);
        text += pair;
    }
    return text;
}

}  // namespace

void IBuffer::MD5(RValue* out, int32_t offset, int32_t count) const
{
    // An empty buffer leaves `out` as it was. A count of 0 on a filled buffer does go on, and
    // gives the digest of no bytes.
    if (size == 0) return;
    Md5Context context;
    Md5_Init(&context);
    VisitRange(offset, count, [&](const uint8_t* bytes, size_t n) { Md5_Update(&context, bytes, n); });
    Md5_Final(&context);
    SetText(out, Hex(context.digest, sizeof context.digest));
}

void IBuffer::SHA1(RValue* out, int32_t offset, int32_t count) const
{
    Sha1Context context;
    Sha1_Reset(&context);
    VisitRange(offset, count, [&](const uint8_t* bytes, size_t n) { Sha1_Input(&context, bytes, n); });
    // `out` is untouched until the digest is known to be good, so a failure here keeps its old
    // value.
    if (!Sha1_Result(&context)) return;
    std::string text;
    // Eight hex digits and the terminator; the padding in the format keeps leading zeros of a
    // word.
    char word[9];
    for (uint32_t part : context.hash) {
        std::snprintf(word, sizeof word, "%08x", part);
        text += word;
    }
    SetText(out, text);
}

void IBuffer::CRC32(RValue* out, int32_t offset, int32_t count) const
{
    // Taken over the range's pieces in place: a copy of the largest buffer's range would cost
    // more than the sum itself.
    uint32_t crc = 0xFFFFFFFF;  // the register of no bytes
    // The register is carried from piece to piece, so a range that wraps gives the sum of its
    // bytes as if they lay in one run.
    VisitRange(offset, count, [&](const uint8_t* piece, size_t n) { crc = Crc32_Continue(crc, piece, n); });
    RValueFree(out);
    *out = RValue_Real(crc);
}

void IBuffer::Base64Encode(RValue* out, int32_t offset, int32_t count) const
{
    int64_t start = 0;
    int64_t length = 0;
    if (!UsedRange(offset, count, &start, &length)) return;
    // Four characters for every three bytes: a range past three quarters of the longest text is
    // refused before its text is taken.
    const uint64_t encoded = static_cast<uint64_t>(length + 2) / 3 * 4;
    char* text = SharedText_NewText(encoded);
    if (text == nullptr) return;
    if (base64_encode(data + start, static_cast<size_t>(length), text, static_cast<size_t>(encoded + 1))) {
        RValueFree(out);
        // The value takes over the text here, so it is freed below only when encoding fails.
        RValueSetStringOwned(out, text, std::strlen(text));
        return;
    }
    MemoryManager_Free(text);
}

bool IBuffer::Base64Decode(const char* text, int32_t offset, int32_t count)
{
    if (text == nullptr) return false;
    const size_t length = Base64_DecodedSize(text);
    if (length == 0 || length > static_cast<size_t>(kBufferMaxSize)) return false;
    // Decoding goes to a temporary block first, so bad text leaves the buffer unchanged. The size
    // is an upper limit; only the decoded count is copied in.
    std::vector<uint8_t> bytes(length);
    const size_t decoded = base64_decode_buffer(text, bytes.data(), length, false);
    if (decoded == 0) return false;
    Buffer_CopyMemoryIn(this, bytes.data(), static_cast<int32_t>(decoded), 0, count, offset,
                        kind == BufferKind_Grow || size == 0, kind == BufferKind_Wrap, false);
    return true;
}

uint8_t* IBuffer::Compress(int32_t offset, int32_t count, int32_t* compressedSize) const
{
    *compressedSize = 0;
    int64_t start = 0;
    int64_t length = 0;
    if (!UsedRange(offset, count, &start, &length)) return nullptr;
    // Room for the worst case. compress2 replaces the capacity with the bytes it really wrote,
    // which is the size reported to the caller, who must free the block.
    uLongf capacity = compressBound(static_cast<uLong>(length));
    auto* block = static_cast<uint8_t*>(MM_Alloc(capacity, false));
    if (block == nullptr) return nullptr;
    if (compress2(block, &capacity, data + start, static_cast<uLong>(length), Z_DEFAULT_COMPRESSION) != Z_OK ||
        capacity > static_cast<uLongf>(kBufferMaxSize)) {
        MemoryManager_Free(block);
        return nullptr;
    }
    *compressedSize = static_cast<int32_t>(capacity);
    return block;
}

uint8_t* IBuffer::Decompress(int32_t* outSize) const
{
    *outSize = 0;
    if (data == nullptr || usedSize <= 0) return nullptr;
    int64_t length = 0;
    // The lower of the two limits applies, so the inflated length stays within what a buffer may
    // hold. The input is the used bytes from the start, whatever the cursor.
    const int64_t limit = std::min<int64_t>(kZDecompressOutputLimit, kBufferMaxSize);
    uint8_t* block = ZInflate(data, usedSize, limit, &length, true);
    *outSize = static_cast<int32_t>(length);
    return block;
}
