// Decodes NUL-terminated UTF-8 texts code point by code point, for the window layer's text input
// and the stdlib's text routines (stdlib/text/utf8_text.h) alike. The length of a sequence is
// read from its first byte alone and no byte is ever rejected, but no walk goes past the
// terminating NUL: a sequence cut short by the NUL decodes as U+FFFD and leaves the cursor on
// the NUL. Nothing here allocates.
#pragma once

#include <cstdint>

inline constexpr uint32_t kUTF8ReplacementCharacter = 0xFFFD;

// UTF8_DecodeNext for a sequence of two bytes or more.
uint32_t UTF8_DecodeSequence(const char** cursor);

// Decodes the sequence at the cursor and advances the cursor past it. The NUL decodes as 0 and
// the cursor then stays on it, so repeated calls at the end keep answering 0. A single byte is
// decoded inline: the text routines step through mostly ASCII texts character by character.
inline uint32_t UTF8_DecodeNext(const char** cursor)
{
    const auto first = static_cast<unsigned char>(**cursor);
    if (first >= 0x80) return UTF8_DecodeSequence(cursor);
    if (first != 0) ++*cursor;
    return first;
}
