/*
 * Works through texts one code point at a time, with UTF8_DecodeNext advancing the pointer it is
 * given on each forward step. The comparisons move two texts in step until they differ or end. The
 * length looks at raw bytes without decoding, and the last-of search walks backwards from the NUL.
 */
#include "stdlib/text/utf8_text.h"

#include "platform/text/case_fold.h"

#include <cstring>

namespace {

bool IsContinuationByte(unsigned char byte) { return byte >= 0x80 && byte < 0xC0; }

bool IsWhitespaceCodePoint(uint32_t c)
{
    if ((c >= 0x09 && c <= 0x0D) || (c >= 0x2000 && c <= 0x200D)) return true;
    switch (c) {
    case 0x20: case 0x85: case 0xA0: case 0x1680: case 0x180E: case 0x2028: case 0x2029:
    case 0x202F: case 0x205F: case 0x2060: case 0x3000: case 0xFEFF:
        return true;
    default:
        return false;
    }
}

uint32_t Folded(uint32_t codePoint) { return PlatformText_ToLower(codePoint & 0xFFFF); }

int32_t Difference(uint32_t first, uint32_t second) { return static_cast<int32_t>(first - second); }

}  // namespace

void UTF8_Encode(char** cursor, uint32_t codePoint)
{
    auto* out = reinterpret_cast<unsigned char*>(*cursor);
    // The range picks the sequence length: 0xE9 takes two bytes and gives C3 A9. The caller
    // provides the room and writes the NUL itself.
    if (codePoint < 0x80) {
        *out++ = static_cast<unsigned char>(codePoint);
    } else if (codePoint < 0x800) {
        *out++ = static_cast<unsigned char>(0xC0 | ((codePoint >> 6) & 0x1F));
        *out++ = static_cast<unsigned char>(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        *out++ = static_cast<unsigned char>(0xE0 | ((codePoint >> 12) & 0x0F));
        *out++ = static_cast<unsigned char>(0x80 | ((codePoint >> 6) & 0x3F));
        *out++ = static_cast<unsigned char>(0x80 | (codePoint & 0x3F));
    } else {
        *out++ = static_cast<unsigned char>(0xF0 | ((codePoint >> 18) & 0x07));
        *out++ = static_cast<unsigned char>(0x80 | ((codePoint >> 12) & 0x3F));
        *out++ = static_cast<unsigned char>(0x80 | ((codePoint >> 6) & 0x3F));
        *out++ = static_cast<unsigned char>(0x80 | (codePoint & 0x3F));
    }
    *cursor = reinterpret_cast<char*>(out);
}

// Every byte starts a code point except the continuation bytes (10xxxxxx), which are counted eight
// at a time: game code asks the length of its texts in loops.
uint32_t UTF8_Length(const char* text)
{
    constexpr uint64_t HighBits = 0x8080808080808080u;
    constexpr uint64_t LowBits = 0x0101010101010101u;
    const size_t size = std::strlen(text);
    size_t continuations = 0;
    size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        uint64_t word;
        // Copied because the text may start at an unaligned address; byte order does not matter,
        // as the marks are only counted.
        std::memcpy(&word, text + i, sizeof word);
        // The shift brings each byte's bit 6 under its bit 7, so a mark survives where bit 7 is
        // set and bit 6 clear. Bits that cross into a neighbouring byte land in bit 0 and are
        // masked off.
        const uint64_t marks = (word & ~(word << 1) & HighBits) >> 7;  // 1 in each continuation byte
        // The product adds the eight marks up in the top byte; the sum is at most 8, so it cannot
        // overflow.
        continuations += (marks * LowBits) >> 56;
    }
    for (; i < size; ++i) continuations += IsContinuationByte(static_cast<unsigned char>(text[i])) ? 1 : 0;
    return static_cast<uint32_t>(size - continuations);
}

uint32_t UTF8_DecodeAt(const char* at) { return UTF8_DecodeNext(&at); }

bool UTF8_IsWhitespace(const char* at) { return IsWhitespaceCodePoint(UTF8_DecodeAt(at)); }

int32_t UTF8_CompareNoCase(const char* first, const char* second)
{
    for (;;) {
        const uint32_t a = UTF8_DecodeNext(&first);
        const uint32_t b = UTF8_DecodeNext(&second);
        // The sign follows the raw code points, not the alphabet: "a" against "B" gives 97 - 66 =
        // 31.
        if (Folded(a) != Folded(b)) return Difference(a, b);
        if (a == 0 && b == 0) return 0;
    }
}

int32_t UTF8_CompareN(const char* first, const char* second, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t a = UTF8_DecodeNext(&first);
        const uint32_t b = UTF8_DecodeNext(&second);
        if (a != b) return Difference(a, b);
        // Both code points are equal here, so one test finds the end of both texts.
        if (a == 0) return 0;
    }
    return 0;
}

const char* UTF8_FindLastOf(const char* text, char first, char second)
{
    // Sign extension turns bytes from 0x80 up into negative numbers, which no decoded code point
    // equals.
    const int64_t a = static_cast<signed char>(first), b = static_cast<signed char>(second);
    const char* at = text + std::strlen(text);
    for (;;) {
        const int64_t codePoint = UTF8_DecodeAt(at);
        if (codePoint == a || codePoint == b) return at;
        if (at == text) return nullptr;
        --at;
        while (at != text && IsContinuationByte(static_cast<unsigned char>(*at))) --at;
    }
}
