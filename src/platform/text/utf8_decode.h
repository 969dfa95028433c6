// Decodes NUL-terminated UTF-8 texts code point by code point, for the window layer's text input
// and the stdlib's text routines (stdlib/text/utf8_text.h) alike. The length of a sequence is
// read from its first byte alone and no byte is ever rejected, but no walk goes past the
// terminating NUL: a sequence cut short by the NUL decodes as U+FFFD and leaves the cursor on
// the NUL. Nothing here allocates.
#pragma once

#include <cstdint>

inline constexpr uint32_t kUTF8ReplacementCharacter = 0xFFFD;

// Decodes the sequence at the cursor and advances the cursor past it. The NUL decodes as 0 and
// the cursor then stays on it, so repeated calls at the end keep answering 0.
uint32_t UTF8_DecodeNext(const char** cursor);
