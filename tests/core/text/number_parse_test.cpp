#include "core/text/number_parse.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

namespace {

// The C library's strtod in the "C" locale is the reference: every text reads to the same bits
// and stops at the same character.
void ExpectReadAsStrtod(const char* text)
{
    double parsed = -1.0;
    const char* end = ParseDouble(text, &parsed);
    char* expectedEnd;
    const double expected = std::strtod(text, &expectedEnd);
    EXPECT_EQ(end - text, expectedEnd - text) << text;
    if (std::isnan(expected)) {
        EXPECT_TRUE(std::isnan(parsed)) << text;
    } else {
        EXPECT_EQ(std::bit_cast<uint64_t>(parsed), std::bit_cast<uint64_t>(expected)) << text;
    }
}

}  // namespace

TEST(ParseDouble, ReadsWhatStrtodReads)
{
    const char* texts[] = {
        "12abc", "  \t-3.5e2x", "+.5", "5.", ".", "-", "+-5", "--5", "1e", "1e+", "1e5x", "0x1F", "0x1p3",
        "-0X.8", "0x", "0x-5", "0xg", "inf", "-INFINITY", "nan", "nan(12)", "1e400", "-1e400", "1e-400",
        "4.9e-324", "2e-324", "0.000000000000000000000000000000000001e-300", "1e-5000", "1e5000",
        "123456789012345678901234567890", "0x1p99999", "-0x1p99999", "0x1p-99999", "0x.0001p-99999", "0.1", "2.5", "-0", "ref 7", "", "   ", "abc",
    };
    for (const char* text : texts) ExpectReadAsStrtod(text);
}

// Seeded random texts over the characters numbers are made of, and a few that end them.
TEST(ParseDouble, ReadsWhatStrtodReadsForRandomTexts)
{
    const std::string alphabet = "0123456789..eEpPxX+-+- infINFtyaANn()_bcdw";
    std::mt19937 random(20261217);
    for (int round = 0; round < 200000; ++round) {
        std::string text(random() % 14, ' ');
        for (char& c : text) c = alphabet[random() % alphabet.size()];
        if (random() % 4 == 0) text.insert(0, random() % 2 ? "0x" : "-0X");
        ExpectReadAsStrtod(text.c_str());
        if (HasFailure()) break;
    }
}

// A text is read no further than the character where its number must end, so converting a long
// text that is no number costs nothing for its length. The text sits against a page that cannot
// be read, with no NUL: a read past that character faults.
TEST(ParseDouble, ReadsNoFurtherThanWhereTheNumberEnds)
{
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    auto* pages = static_cast<char*>(mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(pages, MAP_FAILED);
    ASSERT_EQ(mprotect(pages + page, page, PROT_NONE), 0);
    const struct {
        const char* text;
        double value;
        size_t read;
    } cases[] = {{"w", 0.0, 0}, {"  -w", 0.0, 0}, {"12w", 12.0, 2}, {"-2.5e3w", -2500.0, 6}, {"0x1Fw", 31.0, 4},
                 {"infw", INFINITY, 3}, {"nan(7)w", NAN, 6}};
    for (const auto& c : cases) {
        const size_t length = std::strlen(c.text);
        char* text = pages + page - length;
        std::memcpy(text, c.text, length);
        double value = -1.0;
        EXPECT_EQ(size_t(ParseDouble(text, &value) - text), c.read) << c.text;
        if (std::isnan(c.value)) {
            EXPECT_TRUE(std::isnan(value)) << c.text;
        } else {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
    munmap(pages, 2 * page);
}

TEST(ParseDouble, NothingReadLeavesZero)
{
    double value = 7.0;
    const char* text = "x1";
    EXPECT_EQ(ParseDouble(text, &value), text);
    EXPECT_EQ(value, 0.0);
}
