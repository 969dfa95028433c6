/*
 * Checks the MD5 and SHA-1 code against known digests. The helpers start a context, feed it the
 * message in chunks of a chosen size, finish it and turn the result into hex, so one expected text
 * serves every way of splitting the input. The remaining tests work on a SHA-1 context directly to
 * see when it turns invalid.
 */
#include "core/collections/md5.h"
#include "core/collections/sha1.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

// The chunk size must not be 0, or the loop would never advance. An empty message makes no update
// call at all, so its digest comes from initialising and finishing alone.
std::string Md5Hex(const std::string& message, size_t chunk)
{
    Md5Context context;
    Md5_Init(&context);
    for (size_t at = 0; at < message.size(); at += chunk)
        Md5_Update(&context, message.data() + at, std::min(chunk, message.size() - at));
    Md5_Final(&context);
    std::string hex;
    char group[3];
    for (uint8_t byte : context.digest) {
        std::snprintf(group, sizeof group, "%02x", byte);
        hex += group;
    }
    return hex;
}

// Prints each word as a number, highest digit first, so the text does not depend on the byte order
// of the machine. The context must already have been finished.
std::string Sha1Hex(Sha1Context& context)
{
    std::string hex;
    char group[9];
    for (uint32_t word : context.hash) {
        std::snprintf(group, sizeof group, "%08x", word);
        hex += group;
    }
    return hex;
}

std::string Sha1Hex(const std::string& message, size_t chunk)
{
    Sha1Context context;
    Sha1_Reset(&context);
    for (size_t at = 0; at < message.size(); at += chunk)
        Sha1_Input(&context, message.data() + at, std::min(chunk, message.size() - at));
    EXPECT_TRUE(Sha1_Result(&context));
    return Sha1Hex(context);
}

struct DigestCase {
    std::string message;
    const char* expected;
};

}  // namespace

// The test suite of RFC 1321, fed whole, byte by byte and in chunks that straddle blocks.
TEST(Md5, MatchesTheRfcTestSuite)
{
    const DigestCase cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const DigestCase& c : cases) {
        // Chunks of 63 fall one byte short of a 64-byte block, so the 80-byte message arrives as
        // 63 + 17 and its second piece crosses the block boundary.
        for (size_t chunk : {size_t(1000), size_t(1), size_t(7), size_t(63)})
            EXPECT_EQ(Md5Hex(c.message, chunk), c.expected) << '"' << c.message << "\" in chunks of " << chunk;
    }
}

// Messages of 55 and 56 bytes end on either side of the point where padding needs an extra block.
TEST(Md5, PadsAcrossTheBlockBoundary)
{
    // Padding adds one marker byte and eight length bytes: 55 + 9 = 64 fills one block exactly,
    // while 56 + 9 = 65 spills into a second. A 64-byte message needs a whole block of padding.
    EXPECT_EQ(Md5Hex(std::string(55, 'a'), 1000), "ef1772b6dff9a122358552954ad0df65");
    EXPECT_EQ(Md5Hex(std::string(56, 'a'), 1000), "3b0c8ac703f828b04c6c197006d17218");
    EXPECT_EQ(Md5Hex(std::string(64, 'a'), 1000), "014842d480b571495a4a0363793f7367");
}

TEST(Sha1, MatchesTheFipsExamples)
{
    const DigestCase cases[] = {
        {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
    };
    for (const DigestCase& c : cases) {
        for (size_t chunk : {size_t(1000000), size_t(1), size_t(63)}) {
            // Skips the million-byte message byte by byte to save time. In chunks of 63 it still
            // takes 15874 calls, the last with a single byte.
            if (chunk == 1 && c.message.size() > 1000) continue;
            EXPECT_EQ(Sha1Hex(c.message, chunk), c.expected) << c.message.size() << " bytes in chunks of " << chunk;
        }
    }
}

TEST(Sha1, PadsAcrossTheBlockBoundary)
{
    EXPECT_EQ(Sha1Hex(std::string(55, 'a'), 1000), "c1c8bbdc22796e28c0e15163d20899b65621d65a");
    EXPECT_EQ(Sha1Hex(std::string(56, 'a'), 1000), "c2db330f6083854c99d4b5bfb6e8f29f201be699");
    EXPECT_EQ(Sha1Hex(std::string(64, 'a'), 1000), "0098ba824b5c16427bd7a1122a5a442a25ec644d");
}

TEST(Sha1, ResultIsSealedAndLaterInputCorruptsTheContext)
{
    Sha1Context context;
    Sha1_Reset(&context);
    Sha1_Input(&context, "abc", 3);
    ASSERT_TRUE(Sha1_Result(&context));
    // Asking again must not pad a second time, so the digest stays the same.
    ASSERT_TRUE(Sha1_Result(&context));
    EXPECT_EQ(Sha1Hex(context), "a9993e364706816aba3e25717850c26c9cd0d89d");

    Sha1_Input(&context, "x", 0);
    EXPECT_TRUE(Sha1_Result(&context)) << "empty input changes nothing";
    Sha1_Input(&context, "x", 1);
    EXPECT_FALSE(Sha1_Result(&context));
    // The failure is permanent: further input does not bring the context back.
    Sha1_Input(&context, "y", 1);
    EXPECT_FALSE(Sha1_Result(&context));
}

TEST(Sha1, BitLengthCarryingOutOfSixtyFourBitsCorruptsTheContext)
{
    Sha1Context context;
    Sha1_Reset(&context);
    // Sets the bit count to 2^64 - 8 by hand, as no test could feed that much data. One more byte
    // adds 8 bits and wraps both halves to 0.
    context.lengthLow = 0xFFFFFFF8u;
    context.lengthHigh = 0xFFFFFFFFu;
    Sha1_Input(&context, "a", 1);
    EXPECT_FALSE(Sha1_Result(&context));
}
