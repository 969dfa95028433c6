/*
 * Pins down the smallest data file the builder writes. One test compares the builder's image byte
 * for byte with a hex dump decoded by a small parser, another hands such an image to the
 * validator, and the third looks up its chunks by tag. Each test builds its own image, so the
 * tests can run in any order. The layout figures are fixed numbers, so a change to the written
 * format has to be carried into them by hand.
 */
#include "datafile/validator.h"
#include "datafile/writer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The minimal file as laid out by hand from the chunk layouts, independently of the builder:
// GEN8 (V 17, G 2), STRG with four texts, OBJT with one object without events, ROOM with one
// version-2 room holding one instance and an instances layer listing it.
const char* const minimalFileHex = R"(
46 4f 52 4d 64 02 00 00 47 45 4e 38 b4 00 00 00
01 11 00 00 00 00 00 00 00 00 00 00 a1 86 01 00
80 96 98 00 00 00 00 00 00 00 00 00 00 00 00 00
00 00 00 00 00 00 00 00 e4 00 00 00 02 00 00 00
00 00 00 00 00 00 00 00 00 00 00 00 80 02 00 00
e0 01 00 00 22 00 00 00 00 00 00 00 00 00 00 00
00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00
00 00 00 00 e4 00 00 00 00 00 00 00 00 00 00 00
00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00
01 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00
00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00
00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00
00 00 70 42 53 54 52 47 48 00 00 00 04 00 00 00
e0 00 00 00 ec 00 00 00 f8 00 00 00 04 01 00 00
07 00 00 00 4d 69 6e 69 6d 61 6c 00 06 00 00 00
72 6d 5f 6d 69 6e 00 00 07 00 00 00 6f 62 6a 5f
6d 69 6e 00 09 00 00 00 49 6e 73 74 61 6e 63 65
73 00 00 00 4f 42 4a 54 60 00 00 00 01 00 00 00
24 01 00 00 fc 00 00 00 ff ff ff ff 01 00 00 00
00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00
ff ff ff ff ff ff ff ff 00 00 00 00 00 00 00 00
00 00 00 00 00 00 00 3f cd cc cc 3d 00 00 00 00
cd cc cc 3d cd cc cc 3d 00 00 00 00 cd cc 4c 3e
01 00 00 00 00 00 00 00 00 00 00 00 52 4f 4f 4d
e8 00 00 00 01 00 00 00 8c 01 00 00 f0 00 00 00
00 00 00 00 80 02 00 00 e0 01 00 00 3c 00 00 00
00 00 00 00 00 00 00 00 01 00 00 00 ff ff ff ff
00 00 02 00 e8 01 00 00 ec 01 00 00 f0 01 00 00
f8 01 00 00 00 00 00 00 00 00 00 00 00 00 00 00
00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00
cd cc cc 3d fc 01 00 00 00 00 00 00 00 00 00 00
01 00 00 00 04 02 00 00 00 00 00 00 01 00 00 00
34 02 00 00 40 01 00 00 f0 00 00 00 00 00 00 00
a1 86 01 00 ff ff ff ff 00 00 80 3f 00 00 80 3f
00 00 80 3f 00 00 00 00 ff ff ff ff 00 00 00 00
ff ff ff ff 08 01 00 00 01 00 00 00 02 00 00 00
00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00
00 00 00 00 01 00 00 00 01 00 00 00 00 00 00 00
00 00 00 00 01 00 00 00 a1 86 01 00
)";

// Reads the dump token by token through an unsigned, because extracting straight into a uint8_t
// would read single characters: "46" becomes 0x46, not '4' and '6'. Line breaks are skipped as
// white space. The loop stops at the first token that isn't hexadecimal, so a typing error
// shortens the result instead of raising an error.
std::vector<uint8_t> FromHex(const char* hex)
{
    std::vector<uint8_t> bytes;
    std::istringstream stream(hex);
    unsigned value;
    while (stream >> std::hex >> value) bytes.push_back(static_cast<uint8_t>(value));
    return bytes;
}

}  // namespace

TEST(MinimalFile, MatchesTheLayoutWorkedOutByHand)
{
    datafile::Game game = datafile::MinimalGame();
    // The texts stand in the order of the dump's STRG chunk. Other chunks refer to them by file
    // offset, so another order would change bytes outside STRG too.
    game.strings = {"Minimal", "rm_min", "obj_min", "Instances"};
    std::vector<uint8_t> expected = FromHex(minimalFileHex);
    // Checked first so that a token lost from the dump is reported as a wrong size, not as a
    // mismatch in the builder.
    ASSERT_EQ(expected.size(), 620u);
    EXPECT_EQ(datafile::WriteDataFile(game), expected);
}

TEST(MinimalFile, IsAcceptedByTheValidator)
{
    std::vector<uint8_t> image = datafile::WriteDataFile(datafile::MinimalGame());
    std::optional<datafile::DataFileFault> fault = datafile::ValidateDataFile(image);
    // The message is streamed only when the expectation fails, so the empty optional of an
    // accepted file is not dereferenced.
    EXPECT_FALSE(fault) << fault->Message();
    EXPECT_EQ(image.size(), 620u);
}

TEST(MinimalFile, FindChunkLocatesEachChunkOfASoundFile)
{
    std::vector<uint8_t> image = datafile::WriteDataFile(datafile::MinimalGame());
    // Each header follows from the one before it: header + 8 bytes of tag and length + data
    // length. GEN8 gives 8 + 8 + 180 = 196 for STRG, and ROOM ends at 380 + 8 + 232 = 620, the
    // file size.
    struct Case {
        const char* tag;
        uint32_t header;
        uint32_t length;
    } cases[] = {{"GEN8", 8, 180}, {"STRG", 196, 72}, {"OBJT", 276, 96}, {"ROOM", 380, 232}};
    for (const Case& c : cases) {
        std::optional<datafile::ChunkLocation> chunk = datafile::FindChunk(image, c.tag);
        ASSERT_TRUE(chunk) << c.tag;
        EXPECT_EQ(chunk->header, c.header) << c.tag;
        EXPECT_EQ(chunk->data, c.header + 8) << c.tag;
        EXPECT_EQ(chunk->length, c.length) << c.tag;
    }
    EXPECT_FALSE(datafile::FindChunk(image, "TXTR"));
    // GEN8 itself is still whole, but the outer length word promises 612 bytes after the first 8
    // and only 611 are left. The lookup must refuse the whole image.
    image.pop_back();
    EXPECT_FALSE(datafile::FindChunk(image, "GEN8"));
}
