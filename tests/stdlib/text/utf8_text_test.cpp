#include "stdlib/text/utf8_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Encoded(uint32_t codePoint)
{
    char bytes[8] = {};
    char* cursor = bytes;
    UTF8_Encode(&cursor, codePoint);
    return std::string(bytes, cursor);
}

}  // namespace

TEST(UTF8Text, EncodingUsesOneToFourBytesByRange)
{
    const struct {
        uint32_t codePoint;
        std::string bytes;
    } cases[] = {
        {0x41, "A"},
        {0x7F, "\x7F"},
        {0x80, "\xC2\x80"},
        {0x7FF, "\xDF\xBF"},
        {0x800, "\xE0\xA0\x80"},
        {0xFFFF, "\xEF\xBF\xBF"},
        {0x10000, "\xF0\x90\x80\x80"},
        {0x1F600, "\xF0\x9F\x98\x80"},
        {0x10FFFF, "\xF4\x8F\xBF\xBF"},
        {0x1FFFFF, "\xF7\xBF\xBF\xBF"},
        {0x21FFFF, "\xF0\x9F\xBF\xBF"},  // bits above bit 20 are dropped: 0x1FFFF
    };
    for (const auto& c : cases) EXPECT_EQ(Encoded(c.codePoint), c.bytes) << std::hex << c.codePoint;
}

TEST(UTF8Text, DecodingReadsBackEveryEncodedCodePoint)
{
    for (uint32_t codePoint : {0x1u, 0x7Fu, 0x80u, 0x7FFu, 0x800u, 0xFFFFu, 0x10000u, 0x10FFFFu, 0x1FFFFFu}) {
        const std::string text = Encoded(codePoint) + "z";
        const char* cursor = text.c_str();
        EXPECT_EQ(UTF8_DecodeNext(&cursor), codePoint);
        EXPECT_EQ(*cursor, 'z') << std::hex << codePoint;
    }
}

TEST(UTF8Text, DecodingTakesTheLengthFromTheFirstByteAndNeverRejects)
{
    const char stray[] = "\x80\x41!";  // a continuation byte starts a two-byte sequence
    const char* cursor = stray;
    EXPECT_EQ(UTF8_DecodeNext(&cursor), 0x01u);
    EXPECT_EQ(cursor, stray + 2);

    const char high[] = "\xF8\x80\x80!";  // 0xF8 starts a three-byte sequence
    cursor = high;
    EXPECT_EQ(UTF8_DecodeNext(&cursor), 0x8000u);
    EXPECT_EQ(cursor, high + 3);
}

TEST(UTF8Text, DecodingNeverWalksPastTheEnd)
{
    for (const char* cut : {"\xF0\x9F\x98", "\xF0", "\xE2\x82", "\xC3"}) {
        const std::string text = cut;
        const char* cursor = text.c_str();
        EXPECT_EQ(UTF8_DecodeNext(&cursor), kUTF8ReplacementCharacter);
        EXPECT_EQ(cursor, text.c_str() + text.size()) << "the cursor stops on the NUL";
        EXPECT_EQ(UTF8_DecodeNext(&cursor), 0u);
        EXPECT_EQ(UTF8_DecodeNext(&cursor), 0u);
        EXPECT_EQ(cursor, text.c_str() + text.size());
    }
}

TEST(UTF8Text, LengthCountsCodePointsNotBytes)
{
    EXPECT_EQ(UTF8_Length(""), 0u);
    EXPECT_EQ(UTF8_Length("a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"), 4u);
    EXPECT_EQ(UTF8_Length("plain ascii"), 11u);
}
