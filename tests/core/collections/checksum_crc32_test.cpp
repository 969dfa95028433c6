#include "core/collections/checksum_crc32.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

// The expected values are the register after the bytes, with no final complement: the bitwise
// complement of the common CRC-32 (for "123456789" that is ~0xCBF43926).
TEST(Crc32, IsTheRegisterWithoutTheFinalComplement)
{
    const std::pair<const char*, uint32_t> cases[] = {
        {"", 0xFFFFFFFF},
        {"a", 0x174841BC},
        {"abc", 0xCADBBE3D},
        {"123456789", 0x340BC6D9},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(Crc32_String(text), expected) << text;
        EXPECT_EQ(Crc32_Buffer(text, std::char_traits<char>::length(text)), expected) << text;
    }
    EXPECT_EQ(~Crc32_String("123456789"), 0xCBF43926u);
}

TEST(Crc32, NullTextAndNoBytesGiveTheInitialRegister)
{
    EXPECT_EQ(Crc32_String(nullptr), 0xFFFFFFFFu);
    EXPECT_EQ(Crc32_Buffer(nullptr, 0), 0xFFFFFFFFu);
}

TEST(Crc32, CoversEveryByteValue)
{
    std::vector<uint8_t> bytes(256);
    for (int i = 0; i < 256; ++i) bytes[i] = uint8_t(i);
    EXPECT_EQ(Crc32_Buffer(bytes.data(), bytes.size()), 0xD6FA738Cu);
}

TEST(Crc32, TableBuiltFromSeveralThreadsAtOnceIsRight)
{
    std::vector<std::thread> threads;
    std::vector<uint32_t> results(4);
    for (size_t i = 0; i < results.size(); ++i)
        threads.emplace_back([&results, i] {
            Crc32_InitTable();
            results[i] = Crc32_String("abc");
        });
    for (std::thread& thread : threads) thread.join();
    for (uint32_t result : results) EXPECT_EQ(result, 0xCADBBE3Du);
}

// The register computed bit by bit, without tables: every length and starting alignment must
// agree with it, the tails after whole groups of eight bytes included.
TEST(Crc32, EveryLengthAndAlignmentMatchesTheBitwiseRegister)
{
    std::vector<uint8_t> bytes(64);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 37 + 11);
    auto bitwise = [](const uint8_t* data, size_t length) {
        uint32_t crc = 0xFFFFFFFFu;
        for (size_t i = 0; i < length; ++i) {
            crc ^= data[i];
            for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
        }
        return crc;
    };
    for (size_t start = 0; start < 8; ++start) {
        for (size_t length = 0; start + length <= 40; ++length) {
            EXPECT_EQ(Crc32_Buffer(bytes.data() + start, length), bitwise(bytes.data() + start, length)) << start << " " << length;
        }
    }
    const std::string text(bytes.begin() + 1, bytes.begin() + 30);
    EXPECT_EQ(Crc32_String(text.c_str()), bitwise(bytes.data() + 1, 29));
}

// A text of known length hashes as Crc32_String hashes it: up to the first NUL and never past the
// length, at every length, alignment and place of a NUL.
TEST(Crc32, TextOfKnownLengthMatchesTheStringRegister)
{
    std::vector<char> bytes(72);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = char(i * 37 + 11);
    for (size_t start = 0; start < 8; ++start) {
        for (size_t length = 0; start + length < 48; ++length) {
            std::string text(bytes.begin() + long(start), bytes.begin() + long(start + length));
            EXPECT_EQ(Crc32_Text(text.c_str(), length), Crc32_String(text.c_str())) << start << " " << length;
            for (size_t nul = 0; nul < length; ++nul) {
                std::string cut = text;
                cut[nul] = '\0';
                EXPECT_EQ(Crc32_Text(cut.c_str(), length), Crc32_String(cut.c_str())) << start << " " << length << " " << nul;
            }
        }
    }
    EXPECT_EQ(Crc32_Text("abcdef", 3), Crc32_String("abc"));
    EXPECT_EQ(Crc32_Text(nullptr, 0), 0xFFFFFFFFu);
}

// A range taken in two pieces, split at every place, gives the register of the range whole.
TEST(Crc32, PiecesContinueToTheRegisterOfTheWhole)
{
    std::vector<uint8_t> bytes(64);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 29 + 3);
    const uint32_t whole = Crc32_Buffer(bytes.data(), bytes.size());
    for (size_t split = 0; split <= bytes.size(); ++split) {
        const uint32_t first = Crc32_Buffer(bytes.data(), split);
        EXPECT_EQ(Crc32_Continue(first, bytes.data() + split, bytes.size() - split), whole) << split;
    }
}
