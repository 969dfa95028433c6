// Steps through NUL-terminated UTF-8 texts code point by code point: encode, decode, count, white
// space, whole-text and prefix comparison, last-of search. Decoding is the platform layer's, which
// the window layer's text input needs too (platform/text/utf8_decode.h). None of these allocates,
// and none reads past a text's NUL or before its first byte.
#pragma once

#include "platform/text/utf8_decode.h"

#include <cstdint>

// Writes 1 to 4 bytes at the cursor and advances it past them; bits above bit 20 are dropped.
void UTF8_Encode(char** cursor, uint32_t codePoint);

// The number of code points before the NUL: the bytes that are not continuation bytes.
uint32_t UTF8_Length(const char* text);

// Decodes the sequence at the pointer without moving it; a sequence cut by the NUL gives U+FFFD.
uint32_t UTF8_DecodeAt(const char* at);

// Whether the code point at the pointer is white space (the set the trim builtins remove). The NUL
// is not, so a walk that skips white space stops at the end of the text.
bool UTF8_IsWhitespace(const char* at);

// Case-insensitive comparison of whole texts: code points are folded on their low 16 bits, and
// the first difference answers with the raw code points, first minus second.
int32_t UTF8_CompareNoCase(const char* first, const char* second);

// Case-sensitive comparison of the first `count` code points: first minus second at a difference.
int32_t UTF8_CompareN(const char* first, const char* second, uint32_t count);

// The last position holding either character, or null. Only characters below 0x80 can match; a
// character 0 matches the NUL.
const char* UTF8_FindLastOf(const char* text, char first, char second);
