/*
 * Checks the 32-bit Murmur hash, the text hash built on it, text comparison and rounding up to a
 * power of two. Most tests are tables of inputs with their expected results.
 */
#include "core/collections/hash.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

// Holds a std::string so that the length travels with the bytes, which lets the case of four NUL
// bytes count as four and not as empty.
struct MurmurCase {
    std::string bytes;
    uint32_t seed;
    uint32_t expected;
};

TEST(MurmurHash3_32, MatchesPublishedVectors)
{
    const MurmurCase cases[] = {
        {"", 0, 0},
        {"", 1, 0x514E28B7},
        {"", 0xFFFFFFFF, 0x81F16F39},
        {std::string(4, '\0'), 0, 0x2362F9DE},
        {"aaaa", 0x9747B28C, 0x5A97808A},
        {"Hello, world!", 0x9747B28C, 0x24884CBA},
        {"The quick brown fox jumps over the lazy dog", 0x9747B28C, 0x2FA826CD},
    };
    for (const MurmurCase& c : cases)
        EXPECT_EQ(MurmurHash3_32(c.bytes.data(), c.bytes.size(), c.seed), c.expected) << '"' << c.bytes << '"';
}

// Values worked out by hand from the algorithm with seed 0: every tail length, and tail bytes with
// the top bit set (which must enter as unsigned bytes).
TEST(String_Hash, IsMurmurOfTheTextWithSeedZero)
{
    const std::pair<const char*, uint32_t> cases[] = {
        {"", 0},
        {"a", 0x3C2569B2},
        {"ab", 0x9BBFD75F},
        {"abc", 0xB3DD93FA},
        {"abcd", 0x43ED676A},
        {"hello", 0x248BFA47},
        {"\xFF\xFE\x80", 0x12CB5F1F},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(String_Hash(text), expected) << '"' << text << '"';
    // Null hashes like the empty text, although String_Equals tells the two apart.
    EXPECT_EQ(String_Hash(nullptr), 0u);
}

TEST(MurmurHash3_32, DoesNotDependOnTheAlignmentOfTheBytes)
{
    // The leading x shifts the sentence to an odd offset. Leaving out the x and the terminator,
    // sizeof text - 2 is its 43 characters.
    const char text[] = "xThe quick brown fox jumps over the lazy dog";
    alignas(8) char aligned[sizeof text];
    std::memcpy(aligned, text + 1, sizeof text - 1);
    EXPECT_EQ(MurmurHash3_32(text + 1, sizeof text - 2, 0x9747B28C), 0x2FA826CDu);
    EXPECT_EQ(MurmurHash3_32(aligned, sizeof text - 2, 0x9747B28C), 0x2FA826CDu);
}

TEST(String_Equals, ComparesWholeTextsAndNulls)
{
    EXPECT_TRUE(String_Equals("abc", "abc"));
    EXPECT_TRUE(String_Equals("", ""));
    EXPECT_FALSE(String_Equals("abc", "abd"));
    EXPECT_FALSE(String_Equals("abc", "ab"));
    EXPECT_FALSE(String_Equals("", nullptr));
    EXPECT_TRUE(String_Equals(nullptr, nullptr));
}

TEST(NextPowerOfTwo, RoundsUpToAPowerOfTwo)
{
    // Powers of two stay as they are. Above 0x80000000 the next one would be 2^32, which does not
    // fit, so the result is 0.
    const std::pair<uint32_t, uint32_t> cases[] = {
        {0, 0}, {1, 1}, {2, 2}, {3, 4}, {5, 8}, {64, 64}, {65, 128}, {0x80000000u, 0x80000000u}, {0x80000001u, 0},
    };
    for (const auto& [n, expected] : cases) EXPECT_EQ(NextPowerOfTwo(n), expected) << n;
}
