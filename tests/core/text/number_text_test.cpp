/*
 * Checks the conversion of doubles to decimal text at two levels: FormatDouble, which takes a
 * double, and LayoutDigits, which takes digits already produced and places the point or exponent.
 * Two helpers run each call in a guarded buffer and turn the result into a string, so the tests
 * are mostly tables of input and expected text. Other tests read texts back with strtod and
 * compare bits or values.
 */
#include "core/text/number_text.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

namespace {

// Bytes kept behind the size that the formatter is told, so that an overrun changes a '#' instead
// of foreign memory.
constexpr int64_t kGuard = 16;

// Formats into a buffer of exactly bufferSize bytes followed by guard bytes that must survive.
std::string Format(double value, int digits = 0, int64_t bufferSize = 64)
{
    std::string buffer(static_cast<size_t>(bufferSize + kGuard), '#');
    // The returned pointer must stand on the terminating NUL, since the text is built from the
    // range before it. With bufferSize 0 the whole buffer is guard, so even a lone NUL would be
    // noticed.
    char* end = FormatDouble(buffer.data(), value, digits, bufferSize);
    EXPECT_EQ(buffer.substr(static_cast<size_t>(bufferSize)), std::string(kGuard, '#')) << value;
    // Null becomes a visible text, so a table can expect a refusal in the same column as a result.
    if (!end) return "<null>";
    EXPECT_EQ(*end, '\0');
    return std::string(buffer.data(), end);
}

std::string Layout(const char* digits, int decpt, bool negative, int64_t bufferSize)
{
    std::string buffer(static_cast<size_t>(bufferSize + kGuard), '#');
    char* end = LayoutDigits(buffer.data(), digits, digits + std::strlen(digits), decpt, negative, bufferSize);
    EXPECT_EQ(buffer.substr(static_cast<size_t>(bufferSize)), std::string(kGuard, '#')) << digits;
    return end ? std::string(buffer.data(), end) : "<null>";
}

}  // namespace

// With digits 0 the shortest text that reads back is wanted. Up to 20 zeros are filled in before
// the exponent form takes over: 1.5e21 needs 20 and stays plain, 1e21 needs 21 and becomes
// "1e+21". On the small side 0.000001 is still plain and 1e-7 is not. Zero and infinity keep their
// sign, NaN drops it.
TEST(FormatDouble, ShortestRoundTripText)
{
    struct Case {
        double value;
        const char* text;
    } cases[] = {
        {1e21, "1e+21"},
        {1e20, "100000000000000000000"},
        {1.5e21, "1500000000000000000000"},
        {1.2345678901234568e20, "123456789012345680000"},
        {0.000001, "0.000001"},
        {0.000001234, "0.000001234"},
        {1e-7, "1e-7"},
        {-2.5e-10, "-2.5e-10"},
        {123.456, "123.456"},
        {0.1, "0.1"},
        {0.3, "0.3"},
        {1.0 / 3, "0.3333333333333333"},
        {100, "100"},
        {-1.5, "-1.5"},
        {9007199254740992.0, "9007199254740992"},
        {5e-324, "5e-324"},
        {2.2250738585072014e-308, "2.2250738585072014e-308"},
        {1.7976931348623157e308, "1.7976931348623157e+308"},
        {1e100, "1e+100"},
        {0.0, "0"},
        {-0.0, "-0"},
        {std::numeric_limits<double>::quiet_NaN(), "NaN"},
        {-std::numeric_limits<double>::quiet_NaN(), "NaN"},
        {std::numeric_limits<double>::infinity(), "Infinity"},
        {-std::numeric_limits<double>::infinity(), "-Infinity"},
    };
    for (const Case& c : cases) EXPECT_EQ(Format(c.value), c.text) << c.text;
}

// Rounding may carry: 9.99 to two digits becomes 10. Places before the point are refilled with
// zeros, so 123456 to two digits is 120000. The exact tie 2.5 goes to the even 2, and a negative
// count acts like 0.
TEST(FormatDouble, SignificantDigitsAreRoundedAndTrimmed)
{
    struct Case {
        double value;
        int digits;
        const char* text;
    } cases[] = {
        {1.0 / 3, 5, "0.33333"},
        {2.0 / 3, 3, "0.667"},
        {123456, 2, "120000"},
        {9.99, 2, "10"},
        {0.1, 17, "0.10000000000000001"},
        {1.5, 10, "1.5"},
        {1e21, 3, "1e+21"},
        {-0.000123456, 2, "-0.00012"},
        {1.0 / 3, -5, "0.3333333333333333"},
        {2.5, 1, "2"},
    };
    for (const Case& c : cases) EXPECT_EQ(Format(c.value, c.digits), c.text) << c.value << " to " << c.digits;
}

TEST(FormatDouble, ManyDigitsGiveTheExactExpansion)
{
    // The buffer is the 1000 requested digits plus 10, the least size accepted for that request.
    std::string text = Format(5e-324, 1000, 1010);
    ASSERT_EQ(text.substr(0, 20), "4.940656458412465441");
    EXPECT_EQ(text.substr(text.size() - 5), "e-324");
    // 751 significant digits, the point, and the five characters of "e-324".
    EXPECT_EQ(text.size(), 751u + 1 + 5);
    EXPECT_EQ(std::strtod(text.c_str(), nullptr), 5e-324);
}

// A requested digit count needs that count plus 10 bytes whatever the text turns out to be: 0.5 to
// 5 digits is refused at 14 and accepted at 15. Beyond that the layout must fit: 1e20 has 21
// characters and a NUL, so 22 bytes do, but its negative needs 23.
TEST(FormatDouble, SmallBuffersGiveNull)
{
    struct Case {
        double value;
        int digits;
        int64_t bufferSize;
        const char* text;
    } cases[] = {
        {1, 0, 9, "<null>"},
        {1, 0, 10, "1"},
        {-std::numeric_limits<double>::infinity(), 0, 10, "-Infinity"},
        {std::numeric_limits<double>::quiet_NaN(), 0, 9, "<null>"},
        {0.5, 5, 14, "<null>"},
        {0.5, 5, 15, "0.5"},
        {1e20, 0, 21, "<null>"},
        {1e20, 0, 22, "100000000000000000000"},
        {-1e20, 0, 22, "<null>"},
        {-1.2345e-300, 0, 12, "<null>"},
        {-1.2345e-300, 0, 13, "-1.2345e-300"},
        {1.0 / 3, 0, 21, "<null>"},
        {1.0 / 3, 0, 22, "0.3333333333333333"},
        {1, 0, 0, "<null>"},
    };
    for (const Case& c : cases) EXPECT_EQ(Format(c.value, c.digits, c.bufferSize), c.text) << c.bufferSize;
}

TEST(FormatDouble, EveryTextReadsBackAsTheSameDouble)
{
    uint64_t bits = 0x123456789ABCDEF1u;
    for (int i = 0; i < 20000; ++i) {
        // Unsigned overflow wraps by definition, and this multiplier and odd increment give a full
        // period, so no bit pattern repeats during the run.
        bits = bits * 6364136223846793005u + 1442695040888963407u;
        double value = std::bit_cast<double>(bits);
        // Infinities and NaNs are skipped, because the text "NaN" cannot carry a NaN's payload
        // bits.
        if (!std::isfinite(value)) continue;
        std::string text = Format(value);
        ASSERT_EQ(std::bit_cast<uint64_t>(std::strtod(text.c_str(), nullptr)), bits) << text;
    }
}

// The digits stand for 0.digits times ten to the power decpt: "12345" with 3 is 123.45, and "25"
// with 0 is 0.25. The printed exponent is therefore decpt - 1, as in "7" with -322 giving 7e-323.
TEST(LayoutDigits, PlacesTheDigitsByTheDecimalExponent)
{
    struct Case {
        const char* digits;
        int decpt;
        bool negative;
        const char* text;
    } cases[] = {
        {"1", 22, false, "1e+21"},
        {"12", 22, false, "1200000000000000000000"},
        {"12", 23, true, "-1.2e+22"},
        {"1", -5, false, "0.000001"},
        {"1", -6, false, "1e-7"},
        {"25", 0, true, "-0.25"},
        {"12345", 3, false, "123.45"},
        {"12345", 5, false, "12345"},
        {"12345", 7, false, "1234500"},
        {"7", 1, false, "7"},
        {"7", -322, false, "7e-323"},
    };
    for (const Case& c : cases) EXPECT_EQ(Layout(c.digits, c.decpt, c.negative, 64), c.text) << c.text;
}

// The demand can exceed the finished text: 1.2345 takes 7 bytes with its NUL but is refused below
// 11. An empty digit range gives null in a buffer of any size tried here. The smallest int as
// decpt prints an exponent one below the int range, so the subtraction must be done in a wider
// type.
TEST(LayoutDigits, NeedsRoomForTheDigitsAndTheirLayout)
{
    struct Case {
        const char* digits;
        int decpt;
        bool negative;
        int64_t bufferSize;
        const char* text;
    } cases[] = {
        {"12345", 1, false, 10, "<null>"},
        {"12345", 1, false, 11, "1.2345"},
        {"1", -300, false, 7, "1e-301"},
        {"1", -300, true, 7, "<null>"},
        {"1", -300, true, 8, "-1e-301"},
        {"1", -4, true, 8, "<null>"},
        {"1", -4, true, 9, "-0.00001"},
        {"", 1, false, 64, "<null>"},
        {"1", std::numeric_limits<int>::min(), true, 64, "-1e-2147483649"},
    };
    for (const Case& c : cases) EXPECT_EQ(Layout(c.digits, c.decpt, c.negative, c.bufferSize), c.text) << c.text;
}
