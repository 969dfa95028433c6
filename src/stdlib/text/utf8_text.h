// Steps through NUL-terminated UTF-8 texts code point by code point: encode one code point,
// decode the next, count them. Decoding is the platform layer's, which the window layer's text
// input needs too (platform/text/utf8_decode.h). None of these allocates.
#pragma once

#include "platform/text/utf8_decode.h"

#include <cstdint>

// Writes 1 to 4 bytes at the cursor and advances it past them; bits above bit 20 are dropped.
void UTF8_Encode(char** cursor, uint32_t codePoint);

// The number of code points before the NUL: the bytes that are not continuation bytes.
uint32_t UTF8_Length(const char* text);
