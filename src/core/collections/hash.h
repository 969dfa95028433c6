// The runner's 32-bit text hash (MurmurHash3 x86 32-bit) and the small helpers the string-keyed
// maps share: text equality and power-of-two rounding. Called by the hash maps, value hashing and
// the name tables. All arithmetic is unsigned 32-bit, so every input is defined behaviour.
#pragma once

#include <cstddef>
#include <cstdint>

uint32_t MurmurHash3_32(const void* bytes, size_t length, uint32_t seed);

// A null text hashes like the empty text.
uint32_t String_Hash(const char* text);

// A null text equals only another null text.
bool String_Equals(const char* a, const char* b);

// The smallest power of two not below n; 0 gives 0, as does any n above 2^31.
inline uint32_t NextPowerOfTwo(uint32_t n)
{
    n -= 1;
    n |= n >> 1;
    n |= n >> 2;
    n |= n >> 4;
    n |= n >> 8;
    n |= n >> 16;
    return n + 1;
}
