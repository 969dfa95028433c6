/*
 * Digests a message of any length in 64-byte blocks, with all progress kept in the caller's
 * context. Md5_Update fills the buffer and runs Transform whenever it is full; Md5_Final pushes
 * padding and the bit length through the same path, so the last block is compressed there too.
 * Md5_Init must come first, and again before a context is reused, since Md5_Final leaves the state
 * and count advanced.
 */
#include "core/collections/md5.h"

#include "core/collections/little_endian.h"

#include <bit>
#include <cstring>

namespace {

constexpr uint32_t kSine[64] = {
    0xD76AA478, 0xE8C7B756, 0x242070DB, 0xC1BDCEEE, 0xF57C0FAF, 0x4787C62A, 0xA8304613, 0xFD469501,
    0x698098D8, 0x8B44F7AF, 0xFFFF5BB1, 0x895CD7BE, 0x6B901122, 0xFD987193, 0xA679438E, 0x49B40821,
    0xF61E2562, 0xC040B340, 0x265E5A51, 0xE9B6C7AA, 0xD62F105D, 0x02441453, 0xD8A1E681, 0xE7D3FBC8,
    0x21E1CDE6, 0xC33707D6, 0xF4D50D87, 0x455A14ED, 0xA9E3E905, 0xFCEFA3F8, 0x676F02D9, 0x8D2A4C8A,
    0xFFFA3942, 0x8771F681, 0x6D9D6122, 0xFDE5380C, 0xA4BEEA44, 0x4BDECFA9, 0xF6BB4B60, 0xBEBFBC70,
    0x289B7EC6, 0xEAA127FA, 0xD4EF3085, 0x04881D05, 0xD9D4D039, 0xE6DB99E5, 0x1FA27CF8, 0xC4AC5665,
    0xF4292244, 0x432AFF97, 0xAB9423A7, 0xFC93A039, 0x655B59C3, 0x8F0CCC92, 0xFFEFF47D, 0x85845DD1,
    0x6FA87E4F, 0xFE2CE6E0, 0xA3014314, 0x4E0811A1, 0xF7537E82, 0xBD3AF235, 0x2AD7D2BB, 0xEB86D391,
};

constexpr int kShifts[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

constexpr uint8_t kPadding[64] = {0x80};

void Transform(uint32_t state[4], const uint8_t block[64])
{
    uint32_t x[16];
    for (int i = 0; i < 16; ++i) x[i] = LittleEndian_Read<uint32_t>(block + i * 4);
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    for (int i = 0; i < 64; ++i) {
        const int round = i / 16;
        uint32_t f;
        int k;
        // Each round reads all 16 words once in its own order, as 5, 3 and 7 share no factor with
        // 16: i = 16 gives word 1, i = 17 word 6.
        switch (round) {
        case 0: f = (b & c) | (~b & d); k = i; break;
        case 1: f = (b & d) | (c & ~d); k = (5 * i + 1) % 16; break;
        case 2: f = b ^ c ^ d; k = (3 * i + 5) % 16; break;
        default: f = c ^ (b | ~d); k = (7 * i) % 16; break;
        }
        const uint32_t rotated = std::rotl(a + f + x[k] + kSine[i], kShifts[round][i % 4]);
        a = d;
        d = c;
        c = b;
        b += rotated;
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

void StoreLittleEndian(uint8_t* out, const uint32_t* words, int count)
{
    for (int i = 0; i < count * 4; ++i) out[i] = uint8_t(words[i / 4] >> (8 * (i % 4)));
}

}  // namespace

void Md5_Init(Md5Context* context)
{
    context->count[0] = 0;
    context->count[1] = 0;
    context->state[0] = 0x67452301u;
    context->state[1] = 0xEFCDAB89u;
    context->state[2] = 0x98BADCFEu;
    context->state[3] = 0x10325476u;
}

void Md5_Update(Md5Context* context, const void* bytes, size_t length)
{
    const uint8_t* data = static_cast<const uint8_t*>(bytes);
    // Read before the count advances: the bit count divided by 8, modulo 64, is the fill of the
    // buffer, so no separate index is kept.
    size_t buffered = (context->count[0] >> 3) & 63;
    const uint64_t bits = (uint64_t(context->count[1]) << 32 | context->count[0]) + uint64_t(length) * 8;
    context->count[0] = uint32_t(bits);
    context->count[1] = uint32_t(bits >> 32);
    while (length > 0) {
        const size_t take = length < 64 - buffered ? length : 64 - buffered;
        std::memcpy(context->buffer + buffered, data, take);
        buffered += take;
        data += take;
        length -= take;
        if (buffered == 64) {
            Transform(context->state, context->buffer);
            buffered = 0;
        }
    }
}

void Md5_Final(Md5Context* context)
{
    uint8_t bitCount[8];
    // Saved before padding, because Md5_Update adds the padding to the count as well.
    StoreLittleEndian(bitCount, context->count, 2);
    const size_t buffered = (context->count[0] >> 3) & 63;
    // Pads to byte 56 of a block, leaving 8 for the length, and by at least one byte so the 0x80
    // marker always goes in: 55 buffered bytes take 1, 56 take 64, the full size of kPadding.
    const size_t padLength = buffered < 56 ? 56 - buffered : 120 - buffered;
    Md5_Update(context, kPadding, padLength);
    Md5_Update(context, bitCount, sizeof bitCount);
    StoreLittleEndian(context->digest, context->state, 4);
}
