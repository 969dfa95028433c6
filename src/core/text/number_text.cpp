#include "core/text/number_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace {

// Any double's exact decimal expansion has at most 767 significant digits, so asking for more
// only adds zeros that would be trimmed.
constexpr int kMostSignificantDigits = 800;

char* PutText(char* buffer, const char* text)
{
    size_t length = std::strlen(text);
    std::memcpy(buffer, text, length + 1);
    return buffer + length;
}

char* PutZeros(char* out, int64_t count)
{
    std::memset(out, '0', static_cast<size_t>(count));
    return out + count;
}

char* PutDigits(char* out, const char* digits, int64_t count)
{
    std::memcpy(out, digits, static_cast<size_t>(count));
    return out + count;
}

// 1.23e-7 as digits "123" and decpt -6; end is where the text may run to.
char* LayoutExponent(char* out, char* end, const char* digits, int64_t n, int decpt)
{
    *out++ = digits[0];
    if (n > 1) {
        *out++ = '.';
        out = PutDigits(out, digits + 1, n - 1);
    }
    *out++ = 'e';
    int64_t exponent = int64_t{decpt} - 1;
    *out++ = exponent < 0 ? '-' : '+';
    char text[24];
    char* textEnd = std::to_chars(text, text + sizeof text, exponent < 0 ? -exponent : exponent).ptr;
    if (textEnd - text >= end - out) return nullptr;
    return PutDigits(out, text, textEnd - text);
}

}  // namespace

char* LayoutDigits(char* buffer, const char* digitString, const char* digitEnd, int decpt, bool negative,
                   int64_t bufferSize)
{
    int64_t n = digitEnd - digitString;
    if (n < 1 || bufferSize < n + 6) return nullptr;
    char* end = buffer + bufferSize;
    char* out = buffer;
    if (negative) *out++ = '-';
    if (decpt <= -6 || decpt > n + 20) {
        out = LayoutExponent(out, end, digitString, n, decpt);
        if (!out) return nullptr;
    } else if (decpt <= 0) {
        if (2 - int64_t{decpt} + n >= end - out) return nullptr;
        out = PutText(out, "0.");
        out = PutZeros(out, -decpt);
        out = PutDigits(out, digitString, n);
    } else {
        // Up to 20 zeros can follow the digits, so the fixed form is checked like the others.
        if (std::max<int64_t>(n + 1, decpt) >= end - out) return nullptr;
        int64_t whole = std::min<int64_t>(decpt, n);
        out = PutDigits(out, digitString, whole);
        if (whole < n) {
            *out++ = '.';
            out = PutDigits(out, digitString + whole, n - whole);
        }
        out = PutZeros(out, decpt - whole);
    }
    *out = '\0';
    return out;
}

char* FormatDouble(char* buffer, double value, int digits, int64_t bufferSize)
{
    digits = std::max(digits, 0);
    if (bufferSize < int64_t{digits} + 10) return nullptr;
    bool negative = std::signbit(value);
    if (std::isnan(value)) return PutText(buffer, "NaN");
    if (std::isinf(value)) return PutText(buffer, negative ? "-Infinity" : "Infinity");
    if (value == 0) return PutText(buffer, negative ? "-0" : "0");

    // Only the digits and the exponent of the scientific form are used: "d.ddde+x".
    char scientific[kMostSignificantDigits + 16];
    char* scientificEnd = scientific + sizeof scientific;
    double magnitude = std::fabs(value);
    std::to_chars_result written =
        digits == 0 ? std::to_chars(scientific, scientificEnd, magnitude, std::chars_format::scientific)
                    : std::to_chars(scientific, scientificEnd, magnitude, std::chars_format::scientific,
                                    std::min(digits, kMostSignificantDigits) - 1);
    char* exponentMark = std::find(scientific, written.ptr, 'e');
    // Drop the point by moving the first digit onto it.
    char* digitString = scientific;
    if (scientific[1] == '.') {
        scientific[1] = scientific[0];
        digitString = scientific + 1;
    }
    char* digitEnd = exponentMark;
    while (digitEnd - digitString > 1 && digitEnd[-1] == '0') --digitEnd;
    const char* exponentText = exponentMark + (exponentMark[1] == '+' ? 2 : 1);
    int exponent = 0;
    std::from_chars(exponentText, written.ptr, exponent);
    return LayoutDigits(buffer, digitString, digitEnd, exponent + 1, negative, bufferSize);
}
