// Number-to-text for the value-to-text rules: a double as the shortest decimal text that reads
// back to the same double, or with at most a given number of significant digits. The text does
// not depend on the locale. Every writer stays inside the caller's buffer and answers null when
// the text would not fit.
#pragma once

#include <cstdint>

// Returns the terminating NUL, or null when the buffer holds fewer than max(digits, 0) + 10
// bytes or the text does not fit. digits <= 0 asks for the shortest round-trip text.
char* FormatDouble(char* buffer, double value, int digits, int64_t bufferSize);

// Lays out the digits [digitString, digitEnd) of the value 0.d1d2... x 10^decpt: in exponent
// form when decpt <= -6 or decpt > n + 20 (n digits), else in fixed form. Returns the
// terminating NUL, or null when the buffer holds fewer than n + 6 bytes or the text does not fit.
char* LayoutDigits(char* buffer, const char* digitString, const char* digitEnd, int decpt, bool negative,
                   int64_t bufferSize);
