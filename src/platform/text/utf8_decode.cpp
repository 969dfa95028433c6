/*
 * Builds one code point from a multi-byte UTF-8 sequence, taking the top bits from the first byte
 * and six more from each byte after it.
 */
#include "platform/text/utf8_decode.h"

namespace {

int SequenceLength(unsigned char first)
{
    if ((first & 0xF8) == 0xF0) return 4;
    return (first & 0x20) ? 3 : 2;
}

}  // namespace

uint32_t UTF8_DecodeSequence(const char** cursor)
{
    const auto* in = reinterpret_cast<const unsigned char*>(*cursor);
    const int length = SequenceLength(in[0]);
    static constexpr unsigned char kLeadMask[] = {0, 0, 0x1F, 0x0F, 0x07};
    uint32_t codePoint = in[0] & kLeadMask[length];
    for (int i = 1; i < length; ++i) {
        if (in[i] == 0) {
            *cursor += i;
            return kUTF8ReplacementCharacter;
        }
        // E2 82 AC gives 0x02, then 0x82, then 0x20AC.
        codePoint = (codePoint << 6) | (in[i] & 0x3F);
    }
    *cursor += length;
    return codePoint;
}
