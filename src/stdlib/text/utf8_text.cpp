#include "stdlib/text/utf8_text.h"

namespace {

bool IsContinuation(unsigned char byte) { return byte >= 0x80 && byte < 0xC0; }

int SequenceLength(unsigned char first)
{
    if (first < 0x80) return 1;
    if ((first & 0xF8) == 0xF0) return 4;
    return (first & 0x20) ? 3 : 2;
}

}  // namespace

void UTF8_Encode(char** cursor, uint32_t codePoint)
{
    auto* out = reinterpret_cast<unsigned char*>(*cursor);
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

uint32_t UTF8_DecodeNext(const char** cursor)
{
    const auto* in = reinterpret_cast<const unsigned char*>(*cursor);
    const int length = SequenceLength(in[0]);
    if (length == 1) {
        if (in[0] != 0) ++*cursor;
        return in[0];
    }
    static constexpr unsigned char kLeadMask[] = {0, 0, 0x1F, 0x0F, 0x07};
    uint32_t codePoint = in[0] & kLeadMask[length];
    for (int i = 1; i < length; ++i) {
        if (in[i] == 0) {
            *cursor += i;
            return kUTF8ReplacementCharacter;
        }
        codePoint = (codePoint << 6) | (in[i] & 0x3F);
    }
    *cursor += length;
    return codePoint;
}

uint32_t UTF8_Length(const char* text)
{
    uint32_t count = 0;
    for (const auto* at = reinterpret_cast<const unsigned char*>(text); *at != 0; ++at) {
        if (!IsContinuation(*at)) ++count;
    }
    return count;
}
