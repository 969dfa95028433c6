// Lower-case folding of one code point of the Basic Multilingual Plane, for the case-insensitive
// text comparison. It reads the C library's UTF-8 "C" locale through a locale object made once,
// never the process locale: setting that would change every thread's number parsing and printing.
#pragma once

#include <cstdint>

// The lower-case form of the code point, or the code point itself when it has none.
uint32_t PlatformText_ToLower(uint32_t codePoint);
