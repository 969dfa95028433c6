#include "core/text/number_parse.h"

#include <charconv>
#include <cstdint>
#include <cstring>
#include <limits>

namespace {

bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

int DigitValue(char c, int base)
{
    const int value = HexDigitValue(c);
    return value < base ? value : -1;
}

// from_chars reports a text beyond the double range without saying which way; the position of
// the first significant digit plus the exponent tells, since such a text is far out either way.
bool IsBeyondLargest(const char* text, const char* end, bool hex)
{
    const int base = hex ? 16 : 10;
    int64_t position = 0;
    bool significant = false, fraction = false;
    const char* p = text;
    for (; p < end; ++p) {
        if (*p == '.') {
            fraction = true;
            continue;
        }
        int digit = DigitValue(*p, base);
        if (digit < 0) break;
        if (!significant && digit == 0) {
            if (fraction) --position;
            continue;
        }
        significant = true;
        if (!fraction) ++position;
    }
    int64_t exponent = 0;
    if (p < end && (*p == 'e' || *p == 'E' || *p == 'p' || *p == 'P')) {
        ++p;
        bool negative = p < end && *p == '-';
        if (p < end && (*p == '-' || *p == '+')) ++p;
        for (; p < end && *p >= '0' && *p <= '9'; ++p)
            if (exponent < 100000000) exponent = exponent * 10 + (*p - '0');
        if (negative) exponent = -exponent;
    }
    return position * (hex ? 4 : 1) + exponent > 0;
}

// An unsigned number in the given format; `end` of the text is its NUL. from_chars takes a '-' of
// its own, which strtod does not accept after a sign or a "0x".
const char* ParseUnsigned(const char* text, const char* end, std::chars_format format, double* value)
{
    if (*text == '-') return text;
    std::from_chars_result read = std::from_chars(text, end, *value, format);
    if (read.ec == std::errc::result_out_of_range) {
        *value = IsBeyondLargest(text, read.ptr, format == std::chars_format::hex)
                     ? std::numeric_limits<double>::infinity()
                     : 0.0;
        return read.ptr;
    }
    return read.ec == std::errc() ? read.ptr : text;
}

}  // namespace

const char* ParseDouble(const char* text, double* value)
{
    *value = 0.0;
    const char* p = text;
    while (IsSpace(*p)) ++p;
    bool negative = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    const char* end = p + std::strlen(p);
    double magnitude = 0.0;
    const char* read;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        read = ParseUnsigned(p + 2, end, std::chars_format::hex, &magnitude);
        // "0x" without hexadecimal digits is the number 0 followed by the text "x".
        if (read == p + 2) read = p + 1;
    } else {
        read = ParseUnsigned(p, end, std::chars_format::general, &magnitude);
    }
    if (read == p) return text;
    *value = negative ? -magnitude : magnitude;
    return read;
}
