/*
 * Digests a message byte by byte into a 64-byte block, compressing the block into five hash words
 * each time it fills. Sha1_Reset must come before the first input. Sha1_Result pads and compresses
 * what is left on its first call only; later calls find the context computed and leave the same
 * digest in place.
 */
#include "core/collections/sha1.h"

#include <bit>

namespace {

uint32_t RoundFunction(int round, uint32_t b, uint32_t c, uint32_t d)
{
    if (round < 20) return (b & c) | (~b & d);
    if (round < 40) return b ^ c ^ d;
    if (round < 60) return (b & c) | (b & d) | (c & d);
    return b ^ c ^ d;
}

constexpr uint32_t kRoundConstants[4] = {0x5A827999u, 0x6ED9EBA1u, 0x8F1BBCDCu, 0xCA62C1D6u};

void ProcessBlock(Sha1Context* context)
{
    uint32_t w[80];
    // Shifts assemble the words high byte first, whatever the host's byte order.
    for (int t = 0; t < 16; ++t) {
        const uint8_t* word = context->messageBlock + t * 4;
        w[t] = uint32_t(word[0]) << 24 | uint32_t(word[1]) << 16 | uint32_t(word[2]) << 8 | word[3];
    }
    for (int t = 16; t < 80; ++t) w[t] = std::rotl(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);

    uint32_t a = context->hash[0], b = context->hash[1], c = context->hash[2], d = context->hash[3],
             e = context->hash[4];
    for (int t = 0; t < 80; ++t) {
        uint32_t temp = std::rotl(a, 5) + RoundFunction(t, b, c, d) + e + w[t] + kRoundConstants[t / 20];
        e = d;
        d = c;
        c = std::rotl(b, 30);
        b = a;
        a = temp;
    }
    context->hash[0] += a;
    context->hash[1] += b;
    context->hash[2] += c;
    context->hash[3] += d;
    context->hash[4] += e;
    // Both callers fill the block from the start again after this; PadMessage's second zero loop
    // depends on it.
    context->blockIndex = 0;
}

// Appends 0x80, zeros up to byte 56 (using an extra block when the length no longer fits), and
// the 64-bit big-endian bit length.
void PadMessage(Sha1Context* context)
{
    // There is always room for this byte, since Sha1_Input compresses a block as soon as it holds
    // 64.
    context->messageBlock[context->blockIndex++] = 0x80;
    // With 55 bytes waiting the index is now 56 and the length still fits; with 56 it is 57, so
    // this block is zero-filled and the length goes in another.
    if (context->blockIndex > 56) {
        while (context->blockIndex < 64) context->messageBlock[context->blockIndex++] = 0;
        ProcessBlock(context);
    }
    while (context->blockIndex < 56) context->messageBlock[context->blockIndex++] = 0;
    const uint32_t lengths[2] = {context->lengthHigh, context->lengthLow};
    for (int i = 0; i < 8; ++i) context->messageBlock[56 + i] = uint8_t(lengths[i / 4] >> (24 - 8 * (i % 4)));
    ProcessBlock(context);
}

}  // namespace

void Sha1_Reset(Sha1Context* context)
{
    context->hash[0] = 0x67452301u;
    context->hash[1] = 0xEFCDAB89u;
    context->hash[2] = 0x98BADCFEu;
    context->hash[3] = 0x10325476u;
    context->hash[4] = 0xC3D2E1F0u;
    context->lengthLow = 0;
    context->lengthHigh = 0;
    context->blockIndex = 0;
    context->computed = 0;
    context->corrupted = 0;
}

void Sha1_Input(Sha1Context* context, const void* bytes, size_t length)
{
    // Empty input returns before the sealed check, so it does not corrupt a finished context.
    if (length == 0) return;
    if (context->computed || context->corrupted) {
        context->corrupted = 1;
        return;
    }
    const uint8_t* data = static_cast<const uint8_t*>(bytes);
    for (size_t i = 0; i < length; ++i) {
        context->messageBlock[context->blockIndex++] = data[i];
        context->lengthLow += 8;
        // The low word grows in steps of 8 and so wraps exactly to 0, which carries into the high
        // word. If that wraps too, the message has reached 2^64 bits and its length can no longer
        // be stored.
        if (context->lengthLow == 0 && ++context->lengthHigh == 0) {
            context->corrupted = 1;
            return;
        }
        if (context->blockIndex == 64) ProcessBlock(context);
    }
}

bool Sha1_Result(Sha1Context* context)
{
    if (context->corrupted) return false;
    if (!context->computed) {
        PadMessage(context);
        context->computed = 1;
    }
    return true;
}
