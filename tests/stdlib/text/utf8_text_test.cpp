/*
 * Pins down the UTF-8 helpers: encoding, decoding, length, white space, comparison and backward
 * search. Expected texts are mostly spelled as hex bytes, so the exact encoding is what gets
 * checked. The decoder does not reject input: it takes the sequence length from the first byte,
 * and a sequence cut off by the NUL gives the replacement character.
 */
#include "stdlib/text/utf8_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// UTF8_Encode moves the cursor past what it wrote, so the distance from the start of the buffer is
// the encoded length. The longest sequence expected here is four bytes, which leaves room in the
// buffer.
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
    // The values sit on both sides of each length change, such as 0x7FF with two bytes and 0x800
    // with three. For 0x800 the top four bits are 0, the middle six 0x20 and the low six 0, giving
    // E0 A0 80. 0x1FFFFF is above the Unicode limit of 0x10FFFF and is still encoded.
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

// The "z" after the sequence shows that the cursor advances by exactly the encoded length.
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
    // The low five bits of 0x80 are 0 and the low six bits of 0x41 are 1, so the result is 0x01;
    // the second byte is not checked for being a continuation byte.
    EXPECT_EQ(UTF8_DecodeNext(&cursor), 0x01u);
    EXPECT_EQ(cursor, stray + 2);

    const char high[] = "\xF8\x80\x80!";  // 0xF8 starts a three-byte sequence
    cursor = high;
    // The low four bits of 0xF8 are 8, and 8 shifted left by 12 is 0x8000.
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
        // Decoding at the NUL returns 0 and does not move, so a loop that runs until 0 ends even
        // after a cut sequence.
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

TEST(UTF8Text, DecodeAtReadsWithoutMovingAndStopsAtTheNul)
{
    const char text[] = "\xE2\x82\xAC!";
    EXPECT_EQ(UTF8_DecodeAt(text), 0x20ACu);
    EXPECT_EQ(UTF8_DecodeAt(text + 3), uint32_t('!'));
    EXPECT_EQ(UTF8_DecodeAt(""), 0u);
    for (const char* cut : {"\xF0\x9F\x98", "\xE2\x82", "\xC3"}) EXPECT_EQ(UTF8_DecodeAt(cut), kUTF8ReplacementCharacter);
}

// The refused code points lie next to accepted ones: 0x08 and 0x0E around the control range,
// 0x200E after 0x200D, 0x2027 before 0x2028.
TEST(UTF8Text, WhiteSpaceIsTheTrimSet)
{
    for (uint32_t codePoint : {0x09u, 0x0Du, 0x20u, 0x85u, 0xA0u, 0x1680u, 0x180Eu, 0x2000u, 0x200Du, 0x2028u,
                               0x2029u, 0x202Fu, 0x205Fu, 0x2060u, 0x3000u, 0xFEFFu})
        EXPECT_TRUE(UTF8_IsWhitespace(Encoded(codePoint).c_str())) << std::hex << codePoint;
    for (uint32_t codePoint : {0x08u, 0x0Eu, 0x1Fu, 0x21u, 0x200Eu, 0x2027u, 0xFEFEu})
        EXPECT_FALSE(UTF8_IsWhitespace(Encoded(codePoint).c_str())) << std::hex << codePoint;
    EXPECT_FALSE(UTF8_IsWhitespace(""));
}

TEST(UTF8Text, ComparisonsAnswerWithRawCodePoints)
{
    // The end of a text counts as code point 0, so "a" against "" gives 97. "A" against "b" gives
    // 65 - 98 = -33, where the folded letters would give -1.
    const struct {
        const char* first;
        const char* second;
        int32_t noCase;
    } noCase[] = {
        {"ABC", "abc", 0},
        {"abc", "abd", -1},
        {"", "", 0},
        {"a", "", 97},
        {"", "a", -97},
        {"same", "same", 0},
        {"\xC3\x89t\xC3\xA9", "\xC3\xA9T\xC3\x89", 0},  // É and é fold alike beyond ASCII
        {"A", "b", 'A' - 'b'},  // the raw code points, not the folded ones
    };
    for (const auto& c : noCase) EXPECT_EQ(UTF8_CompareNoCase(c.first, c.second), c.noCase) << c.first << " / " << c.second;

    // "save/x" and "save/y" differ only at the sixth character, outside the count of 5. A count
    // beyond both texts stops at their ends.
    const struct {
        const char* first;
        const char* second;
        uint32_t count;
        int32_t result;
    } prefix[] = {
        {"save/x", "save/y", 5, 0},
        {"Save", "save", 4, -32},
        {"", "", 3, 0},
        {"save/", "sav", 5, 'e'},
        {"ab", "ab", 10, 0},
    };
    for (const auto& c : prefix) EXPECT_EQ(UTF8_CompareN(c.first, c.second, c.count), c.result) << c.first << " / " << c.second;
}

TEST(UTF8Text, FindLastOfWalksBackToTheFirstByteAndNoFurther)
{
    const char path[] = "a/b\\c.txt";
    EXPECT_EQ(UTF8_FindLastOf(path, '/', '\\'), path + 3);
    EXPECT_EQ(UTF8_FindLastOf("abc", '.', '.'), nullptr);
    const char withNul[] = "ab";
    // Searching for NUL finds the terminator, so the search covers the end position as well.
    EXPECT_EQ(UTF8_FindLastOf(withNul, '\0', 'x'), withNul + 2);
    const char multi[] = "x.\xE2\x82\xAC\xC3\xA9";
    EXPECT_EQ(UTF8_FindLastOf(multi, '.', '.'), multi + 1);
    EXPECT_EQ(UTF8_FindLastOf(multi, char(0xE2), char(0xC3)), nullptr) << "only characters below 0x80 match";

    // A text that starts with continuation bytes: the walk stops at its first byte.
    const std::string buffer = std::string("\xFF") + "\x80\x80z";
    // The text begins one byte into the buffer, so a walk that went too far back would land on the
    // 0xFF, which is not a continuation byte.
    const char* text = buffer.c_str() + 1;
    EXPECT_EQ(UTF8_FindLastOf(text, 'q', 'q'), nullptr);
    EXPECT_EQ(UTF8_FindLastOf(text, 'z', 'z'), text + 2);
}
