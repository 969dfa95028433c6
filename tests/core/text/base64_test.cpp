/*
 * Checks the Base64 encoder, the decoded-size calculation and the decoder against shared vectors,
 * then at the edges of their output buffers. Outputs are filled with '#' before most calls, so
 * that a missing NUL or a byte written too far shows up. The encoder either fits the whole text
 * with its NUL or fails, whereas the decoder fills what the capacity allows and returns the number
 * of bytes, not counting a NUL. Its last argument chooses whether the output is terminated.
 */
#include "core/text/base64.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Lengths are taken with strlen, so a case cannot hold a zero byte; binary inputs have arrays of
// their own.
struct Base64Case {
    const char* bytes;
    const char* text;
};

// RFC 4648, section 10.
const Base64Case kRfcVectors[] = {
    {"", ""},           {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
    {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
};

}  // namespace

TEST(Base64Encode, MatchesTheRfcVectors)
{
    for (const Base64Case& c : kRfcVectors) {
        char output[16];
        std::memset(output, '#', sizeof output);
        ASSERT_TRUE(base64_encode(c.bytes, std::strlen(c.bytes), output, sizeof output)) << c.bytes;
        EXPECT_STREQ(output, c.text);
    }
}

TEST(Base64Encode, UsesTheWholeAlphabet)
{
    // Split into groups of 6 bits, these 48 bytes count from 0 to 63. The first three, 00 10 83,
    // give 0, 1, 2 and 3, hence "ABCD".
    const uint8_t bytes[] = {0x00, 0x10, 0x83, 0x10, 0x51, 0x87, 0x20, 0x92, 0x8B, 0x30, 0xD3, 0x8F,
                             0x41, 0x14, 0x93, 0x51, 0x55, 0x97, 0x61, 0x96, 0x9B, 0x71, 0xD7, 0x9F,
                             0x82, 0x18, 0xA3, 0x92, 0x59, 0xA7, 0xA2, 0x9A, 0xAB, 0xB2, 0xDB, 0xAF,
                             0xC3, 0x1C, 0xB3, 0xD3, 0x5D, 0xB7, 0xE3, 0x9E, 0xBB, 0xF3, 0xDF, 0xBF};
    // 48 bytes encode to 64 characters, plus the NUL.
    char output[65];
    ASSERT_TRUE(base64_encode(bytes, sizeof bytes, output, sizeof output));
    EXPECT_STREQ(output, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/");
}

// The text and its NUL must both fit: an output of exactly the encoded length is one byte short.
TEST(Base64Encode, RefusesAnOutputWithoutRoomForTheNul)
{
    char output[8];
    std::memset(output, '#', sizeof output);
    EXPECT_FALSE(base64_encode("foobar", 6, output, 8));
    // A refused call leaves an empty string by writing one NUL at the front; the '#' after it
    // shows that no part of the text was written.
    EXPECT_STREQ(output, "");
    EXPECT_EQ(output[1], '#');

    std::memset(output, '#', sizeof output);
    EXPECT_FALSE(base64_encode("fo", 2, output, 4));
    // Compared with an explicit length because the expected text contains a NUL, where a plain
    // string comparison would stop.
    EXPECT_EQ(std::string(output, 8), std::string("\0#######", 8));

    EXPECT_FALSE(base64_encode("f", 1, output, 0));
    EXPECT_EQ(output[0], '\0') << "nothing is written into a zero-sized output";

    std::memset(output, '#', sizeof output);
    // The smallest output that works: 4 characters and the NUL.
    EXPECT_TRUE(base64_encode("fo", 2, output, 5));
    EXPECT_STREQ(output, "Zm8=");
}

TEST(Base64DecodedSize, CountsTheLastGroupUpToPadding)
{
    for (const Base64Case& c : kRfcVectors) EXPECT_EQ(Base64_DecodedSize(c.text), std::strlen(c.bytes)) << c.text;
    EXPECT_EQ(Base64_DecodedSize(nullptr), 0u);
    // Without padding, the 4 full characters give 3 bytes and the 3 left over give 2.
    EXPECT_EQ(Base64_DecodedSize("Zm9vYmE"), 5u) << "unpadded text";
    // One character holds 6 bits, too few for a byte, so it adds nothing to the 3 bytes before it.
    EXPECT_EQ(Base64_DecodedSize("Zm9vY"), 3u) << "a last group of one character carries no byte";
}

TEST(Base64Decode, ReversesTheRfcVectors)
{
    for (const Base64Case& c : kRfcVectors) {
        char output[16];
        std::memset(output, '#', sizeof output);
        // The count leaves out the NUL that the terminate argument adds.
        EXPECT_EQ(base64_decode_buffer(c.text, output, sizeof output, true), std::strlen(c.bytes)) << c.text;
        EXPECT_STREQ(output, c.bytes);
    }
}

TEST(Base64Decode, TwoBytesRoundTrip)
{
    const uint8_t bytes[] = {0xFB, 0xFF};
    char text[8];
    ASSERT_TRUE(base64_encode(bytes, 2, text, sizeof text));
    // FB FF splits into 62, 63 and, with two zero bits added, 60: '+', '/' and '8', then one '='
    // for the missing byte.
    EXPECT_STREQ(text, "+/8=");
    EXPECT_EQ(Base64_DecodedSize(text), 2u);
    uint8_t decoded[2] = {};
    // Without a terminator, a capacity equal to the decoded size is enough.
    EXPECT_EQ(base64_decode_buffer(text, decoded, sizeof decoded, false), 2u);
    EXPECT_EQ(decoded[0], 0xFB);
    EXPECT_EQ(decoded[1], 0xFF);
}

TEST(Base64Decode, StopsAtTheFirstCharacterOutsideTheAlphabet)
{
    char output[16];
    std::memset(output, '#', sizeof output);
    // Decoding ends at the space and keeps the 3 bytes before it. With terminate off, the '#'
    // after them stays.
    EXPECT_EQ(base64_decode_buffer("Zm9v Zm9v", output, sizeof output, false), 3u);
    EXPECT_EQ(std::string(output, 4), "foo#");
    EXPECT_EQ(base64_decode_buffer("Zm9vYmFy\nZm9v", output, sizeof output, true), 6u);
    EXPECT_STREQ(output, "foobar");
    // Padding ends the decoding too, so the second group after "Zm8=" is ignored.
    EXPECT_EQ(base64_decode_buffer("Zm8=Zm9v", output, sizeof output, true), 2u);
    EXPECT_STREQ(output, "fo");
    // Null text decodes to 0 bytes but still terminates the output, replacing the "fo" left by the
    // previous call.
    EXPECT_EQ(base64_decode_buffer(nullptr, output, sizeof output, true), 0u);
    EXPECT_STREQ(output, "");
}

TEST(Base64Decode, NeverWritesPastTheCapacity)
{
    char output[8];
    std::memset(output, '#', sizeof output);
    // The capacity may cut through a group: the second group holds "bar", but only its 'b' fits.
    EXPECT_EQ(base64_decode_buffer("Zm9vYmFy", output, 4, false), 4u);
    EXPECT_EQ(std::string(output, 5), "foob#");

    std::memset(output, '#', sizeof output);
    // The NUL counts against the capacity, so 4 bytes of room leave space for 3 decoded ones.
    EXPECT_EQ(base64_decode_buffer("Zm9vYmFy", output, 4, true), 3u);
    EXPECT_EQ(std::string(output, 5), std::string("foo\0#", 5));

    std::memset(output, '#', sizeof output);
    EXPECT_EQ(base64_decode_buffer("Zm9vYmFy", output, 0, false), 0u);
    EXPECT_EQ(base64_decode_buffer("Zm9vYmFy", output + 1, 0, true), 0u);
    EXPECT_EQ(std::string(output, 2), "##") << "terminate with no capacity has no room even for the NUL";
}
