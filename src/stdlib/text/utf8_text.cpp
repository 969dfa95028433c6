#include "stdlib/text/utf8_text.h"

namespace {

bool IsContinuation(unsigned char byte) { return byte >= 0x80 && byte < 0xC0; }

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

uint32_t UTF8_Length(const char* text)
{
    uint32_t count = 0;
    for (const auto* at = reinterpret_cast<const unsigned char*>(text); *at != 0; ++at) {
        if (!IsContinuation(*at)) ++count;
    }
    return count;
}
