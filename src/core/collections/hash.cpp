/*
 * Folds input into a 32-bit state one four-byte block at a time, scrambling each block before it
 * is mixed in. The one to three bytes left over join last, then the length, then a final stir of
 * the bits. String_Hash runs this with seed 0 over the characters before the terminator.
 */
#include "core/collections/hash.h"

#include "core/collections/little_endian.h"

#include <bit>
#include <cstring>

namespace {

uint32_t MixBlock(uint32_t k)
{
    k *= 0xCC9E2D51u;
    k = std::rotl(k, 15);
    return k * 0x1B873593u;
}

uint32_t Finalise(uint32_t h)
{
    h ^= h >> 16;
    h *= 0x85EBCA6Bu;
    h ^= h >> 13;
    h *= 0xC2B2AE35u;
    return h ^ (h >> 16);
}

}  // namespace

uint32_t MurmurHash3_32(const void* bytes, size_t length, uint32_t seed)
{
    const uint8_t* data = static_cast<const uint8_t*>(bytes);
    const size_t blockCount = length / 4;
    uint32_t h = seed;
    for (size_t i = 0; i < blockCount; ++i) {
        h ^= MixBlock(LittleEndian_Read<uint32_t>(data + i * 4));
        h = std::rotl(h, 13);
        h = h * 5 + 0xE6546B64u;
    }
    const uint8_t* tail = data + blockCount * 4;
    uint32_t k = 0;
    // Falling through builds a little-endian word: 7 bytes leave 3, with tail[2] landing in bits
    // 16 to 23.
    switch (length & 3) {
    case 3: k ^= uint32_t(tail[2]) << 16; [[fallthrough]];
    case 2: k ^= uint32_t(tail[1]) << 8; [[fallthrough]];
    case 1: k ^= tail[0]; h ^= MixBlock(k);
    }
    // Zero tail bytes leave h unchanged, so the length tells such inputs apart.
    return Finalise(h ^ static_cast<uint32_t>(length));
}

uint32_t String_Hash(const char* text)
{
    if (text == nullptr) text = "";
    return MurmurHash3_32(text, std::strlen(text), 0);
}

bool String_Equals(const char* a, const char* b)
{
    if (a == nullptr || b == nullptr) return a == b;
    return std::strcmp(a, b) == 0;
}
