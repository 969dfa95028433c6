#include "core/text/number_parse.h"

#include <charconv>
#include <cstdint>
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

bool IsDecimalDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Whether the text starts with the lower-case word in either case; reads no further than the first
// character that differs.
bool StartsWithWord(const char* text, const char* word)
{
    for (; *word != '\0'; ++text, ++word)
        if ((*text >= 'A' && *text <= 'Z' ? *text - 'A' + 'a' : *text) != *word) return false;
    return true;
}

// Where an unsigned number in the given format could end at the furthest: its digits, points,
// signs and exponent letters, or (not after "0x") "infinity", "inf" and "nan(chars)". from_chars
// reads no further, so the rest of a text, which may be long and no number at all, is never
// measured.
const char* NumberExtent(const char* text, bool hex)
{
    const char* p = text;
    if (!hex && StartsWithWord(p, "infinity")) return p + 8;
    if (!hex && StartsWithWord(p, "inf")) return p + 3;
    if (!hex && StartsWithWord(p, "nan")) {
        p += 3;
        if (*p != '(') return p;
        for (++p; IsLetter(*p) || IsDecimalDigit(*p) || *p == '_'; ++p) {}
        return *p == ')' ? p + 1 : p;
    }
    const char exponent = hex ? 'p' : 'e', upperExponent = hex ? 'P' : 'E';
    while ((hex ? HexDigitValue(*p) >= 0 : IsDecimalDigit(*p)) || *p == '.' || *p == '+' || *p == '-' ||
           *p == exponent || *p == upperExponent)
        ++p;
    return p;
}

// An unsigned number in the given format, read no further than `end`. from_chars takes a '-' of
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
    double magnitude = 0.0;
    const char* read;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        read = ParseUnsigned(p + 2, NumberExtent(p + 2, true), std::chars_format::hex, &magnitude);
        // "0x" without hexadecimal digits is the number 0 followed by the text "x".
        if (read == p + 2) read = p + 1;
    } else {
        read = ParseUnsigned(p, NumberExtent(p, false), std::chars_format::general, &magnitude);
    }
    if (read == p) return text;
    *value = negative ? -magnitude : magnitude;
    return read;
}
