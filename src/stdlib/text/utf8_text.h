// Steps through NUL-terminated UTF-8 texts code point by code point: encode one code point,
// decode the next, count them. The length of a sequence is read from its first byte alone and
// no byte is ever rejected, but no walk goes past the terminating NUL: a sequence cut short by
// the NUL decodes as U+FFFD and leaves the cursor on the NUL. None of these allocates.
#pragma once

#include <cstdint>

inline constexpr uint32_t kUTF8ReplacementCharacter = 0xFFFD;

// Writes 1 to 4 bytes at the cursor and advances it past them; bits above bit 20 are dropped.
void UTF8_Encode(char** cursor, uint32_t codePoint);

// Decodes the sequence at the cursor and advances the cursor past it. The NUL decodes as 0 and
// the cursor then stays on it, so repeated calls at the end keep answering 0.
uint32_t UTF8_DecodeNext(const char** cursor);

// The number of code points before the NUL: the bytes that are not continuation bytes.
uint32_t UTF8_Length(const char* text);
