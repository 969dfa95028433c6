#include "core/text/number_parse.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>

// The C library's strtod in the "C" locale is the reference: every text reads to the same bits
// and stops at the same character.
TEST(ParseDouble, ReadsWhatStrtodReads)
{
    const char* texts[] = {
        "12abc", "  \t-3.5e2x", "+.5", "5.", ".", "-", "+-5", "--5", "1e", "1e+", "1e5x", "0x1F", "0x1p3",
        "-0X.8", "0x", "0x-5", "0xg", "inf", "-INFINITY", "nan", "nan(12)", "1e400", "-1e400", "1e-400",
        "4.9e-324", "2e-324", "0.000000000000000000000000000000000001e-300", "1e-5000", "1e5000",
        "123456789012345678901234567890", "0x1p99999", "-0x1p99999", "0x1p-99999", "0x.0001p-99999", "0.1", "2.5", "-0", "ref 7", "", "   ", "abc",
    };
    for (const char* text : texts) {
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
}

TEST(ParseDouble, NothingReadLeavesZero)
{
    double value = 7.0;
    const char* text = "x1";
    EXPECT_EQ(ParseDouble(text, &value), text);
    EXPECT_EQ(value, 0.0);
}
