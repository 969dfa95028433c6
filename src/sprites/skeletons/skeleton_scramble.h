// The keystream the game data's skeleton and atlas texts are stored under. The builder scrambles
// with it and the loader unscrambles with it; XOR makes the two the same operation. Each text
// starts the stream afresh. Header-only so that the builder includes it without linking the
// runtime.
#pragma once

#include <cstddef>
#include <cstdint>

inline void Skeleton_ScrambleText(uint8_t* bytes, size_t length)
{
    uint32_t state = 0x5A6F526Fu;  // "ZoRo"
    for (size_t i = 0; i < length; ++i) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        bytes[i] ^= uint8_t(state >> 24);
    }
}
