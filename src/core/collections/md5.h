// MD5 (RFC 1321) as a context with init, update and final, for the digest builtins. Update
// buffers input in 64-byte blocks; Final pads, compresses the last block and leaves the 16-byte
// digest in the context.
#pragma once

#include <cstddef>
#include <cstdint>

struct Md5Context {
    uint32_t count[2];  // message length in bits, low word first
    uint32_t state[4];
    uint8_t buffer[64];
    uint8_t digest[16];
};

void Md5_Init(Md5Context* context);
void Md5_Update(Md5Context* context, const void* bytes, size_t length);
void Md5_Final(Md5Context* context);
