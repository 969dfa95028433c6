/*
 * Checks small text helpers for joining, copying, measuring, converting and formatting, along with
 * the blocks of Code_Alloc. Most tests pin down the edge cases: null inputs, full buffers and
 * values at the end of a range.
 */
#include "core/memory/code_memory.h"
#include "core/memory/memory_manager.h"
#include "core/text/text_routines.h"
#include "taken_text.h"

#include <gtest/gtest.h>

#include <string>

// A null operand counts as nothing, but two empty texts still give an empty text; only two nulls
// give null.
TEST(TextConcat, JoinsOrCopiesAndGivesNullForTwoNulls)
{
    EXPECT_EQ(Take(TextConcat("ab", "cd")), "abcd");
    EXPECT_EQ(Take(TextConcat("ab", nullptr)), "ab");
    EXPECT_EQ(Take(TextConcat(nullptr, "cd")), "cd");
    EXPECT_EQ(Take(TextConcat("", "")), "");
    EXPECT_EQ(TextConcat(nullptr, nullptr), nullptr);
}

TEST(VM_StrDup, CopiesAndKeepsNull)
{
    const char* text = "copy";
    char* copy = VM_StrDup(text);
    EXPECT_NE(copy, text);
    EXPECT_EQ(Take(copy), "copy");
    EXPECT_EQ(VM_StrDup(nullptr), nullptr);
    EXPECT_STREQ(EmptyText(), "");
}

TEST(StrNLen, StopsAtTheMaximum)
{
    // There is no terminator, so the maximum alone must stop the scan.
    const char bytes[4] = {'a', 'b', 'c', 'd'};
    EXPECT_EQ(StrNLen(bytes, 4), 4u);
    EXPECT_EQ(StrNLen("ab", 10), 2u);
    EXPECT_EQ(StrNLen("abc", 0), 0u);
}

// Only radix 10 shows a sign; in the others -1 is written as its 32-bit unsigned pattern. A radix
// outside 2 to 36 gives an empty text.
TEST(IntToText, WritesEveryRadixTheWayTheCLibraryDoes)
{
    const struct {
        int32_t value;
        int radix;
        const char* text;
    } cases[] = {
        {0, 10, "0"}, {-123, 10, "-123"}, {INT32_MIN, 10, "-2147483648"}, {255, 16, "ff"},
        {-1, 16, "ffffffff"}, {5, 2, "101"}, {-1, 2, "11111111111111111111111111111111"},
        {35, 36, "z"}, {7, 1, ""}, {7, 37, ""},
    };
    for (const auto& c : cases) {
        // Room for the longest result, 32 binary digits and the NUL.
        char output[33];
        EXPECT_STREQ(IntToText(c.value, output, c.radix), c.text) << c.value << " radix " << c.radix;
    }
}

TEST(WideToNarrowLossy, KeepsTheLowByteOfEachUnit)
{
    // U+0141 loses its high byte and becomes 0x41, the letter A.
    EXPECT_EQ(Take(WideToNarrowLossy(u"/home/\u00e9\u0141x")), "/home/\xe9\x41x");
    EXPECT_EQ(WideToNarrowLossy(nullptr), nullptr);
}

TEST(FormatText, TruncatesAndAnswersTheFullLength)
{
    char output[6];
    // "42-long text" has 12 characters, of which five and the NUL fit.
    EXPECT_EQ(FormatText(output, sizeof output, "%d-%s", 42, "long text"), 12);
    EXPECT_STREQ(output, "42-lo");
    EXPECT_EQ(FormatText(nullptr, 0, "%d", 12345), 5);
}

TEST(SafeSprintf, RefusesATextThatDoesNotFit)
{
    char output[6] = "xxxxx";
    EXPECT_EQ(SafeSprintf(output, sizeof output, "%s", "fits!"), 5);
    EXPECT_STREQ(output, "fits!");
    // Unlike FormatText, this leaves an empty text rather than a truncated one.
    EXPECT_EQ(SafeSprintf(output, sizeof output, "%s", "too long"), -1);
    EXPECT_STREQ(output, "");
    // Even an empty text needs a byte for its NUL.
    EXPECT_EQ(SafeSprintf(nullptr, 0, "%s", ""), -1);
}

TEST(Code_Alloc, GivesClearedBlocksThatGrowAndFree)
{
    unsigned char* block = static_cast<unsigned char*>(Code_Alloc(32));
    ASSERT_NE(block, nullptr);
    for (int i = 0; i < 32; ++i) EXPECT_EQ(block[i], 0) << i;
    block[31] = 7;
    // Growing may move the block, so the pointer is replaced; the old bytes must come along.
    block = static_cast<unsigned char*>(Code_Realloc(block, 4096));
    EXPECT_EQ(block[31], 7);
    Code_Free(block);
}
