// Small text routines shared by the runtime core and the native code it hosts. "Managed" texts come
// from the memory manager and are freed with MemoryManager_Free by whoever receives them. A null
// text is accepted wherever a routine says what it does with one.
#pragma once

#include <cstddef>
#include <cstdint>

// a followed by b as a new managed text; with one of them null a copy of the other; null for two
// nulls, and when the text cannot be allocated.
char* TextConcat(const char* a, const char* b);

// A managed copy of the text; null stays null.
char* VM_StrDup(const char* text);

// The address of a constant empty text.
const char* EmptyText();

// The offset of the first NUL within the first `maximum` bytes, else `maximum`.
size_t StrNLen(const char* text, size_t maximum);

// The value in `radix` (2 to 36, lower-case digits) into `output`, which holds at least 33 bytes;
// negative values carry a '-' in radix 10 and read as unsigned 32-bit values in the others.
// Another radix gives the empty text. Returns `output`.
char* IntToText(int32_t value, char* output, int radix);

// A new managed text of the same length holding the low byte of each UTF-16 unit (no conversion).
char* WideToNarrowLossy(const char16_t* text);

// Formats as vsnprintf does (truncated, NUL-terminated when size > 0); returns the untruncated
// length, or -1 on a formatting error.
int FormatText(char* output, size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));

// Formats only when the whole text fits: returns its length, or -1 (with the output emptied when
// size > 0) when it does not fit or the format fails.
int SafeSprintf(char* output, size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));
