// Base64 (RFC 4648 alphabet with "=" padding) for buffers, save formats and network packets.
// Encoding writes a NUL-terminated text and never writes past the output size; decoding stops at
// the first "=" or character outside the alphabet and never writes past the capacity.
#pragma once

#include <cstddef>

// False, with the error reported and at most an empty text written, when the output cannot hold
// the encoded text and its NUL.
bool base64_encode(const void* bytes, size_t length, char* output, size_t outputSize);

// The number of bytes the text decodes to; 0 for the empty or null text.
size_t Base64_DecodedSize(const char* text);

// Returns the number of bytes written, not counting the NUL that terminate adds. With terminate
// a capacity of 0 has no room for the NUL, so nothing is written.
size_t base64_decode_buffer(const char* text, void* output, size_t capacity, bool terminate);
