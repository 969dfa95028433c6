// SHA-1 (FIPS 180-1) as a context with reset, input and result, for the digest builtins and the
// save and network formats. Once a result is taken the context is sealed: more input marks it
// corrupted, and a corrupted context never yields a digest.
#pragma once

#include <cstddef>
#include <cstdint>

struct Sha1Context {
    uint32_t hash[5];
    uint32_t lengthLow;   // message length in bits
    uint32_t lengthHigh;
    uint8_t messageBlock[64];
    int32_t blockIndex;
    int32_t computed;
    int32_t corrupted;
};

void Sha1_Reset(Sha1Context* context);
void Sha1_Input(Sha1Context* context, const void* bytes, size_t length);
// True with the digest in context->hash; false for a corrupted context.
bool Sha1_Result(Sha1Context* context);
