/*
 * Grows RawBuffers from several starting states and checks capacity, length, kept text and zeroed
 * tail, then checks that a refused growth changes nothing.
 */
#include "core/memory/raw_buffer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ostream>

struct GrowCase {
    uint64_t capacity;
    uint64_t length;
    uint64_t needed;
    uint64_t expected;
};

void PrintTo(const GrowCase& c, std::ostream* out)
{
    *out << "capacity " << c.capacity << ", length " << c.length << ", needed " << c.needed;
}

class RawBufferGrow : public testing::TestWithParam<GrowCase> {};

TEST_P(RawBufferGrow, GrowsByHalfOrToHalfAgainWhatIsNeededAndKeepsTheText)
{
    const GrowCase& c = GetParam();
    RawBuffer buffer{nullptr, c.capacity, c.length};
    if (c.capacity) {
        buffer.text = static_cast<char*>(std::malloc(c.capacity));
        std::memset(buffer.text, 'k', c.capacity);
    }
    ASSERT_TRUE(RawBuffer_Grow(&buffer, c.needed));
    EXPECT_EQ(buffer.capacity, c.expected);
    EXPECT_EQ(buffer.length, c.length);
    for (uint64_t i = 0; i < c.length; ++i) ASSERT_EQ(buffer.text[i], 'k');
    for (uint64_t i = c.length; i < buffer.capacity; ++i) ASSERT_EQ(buffer.text[i], '\0');
    std::free(buffer.text);
}

// Half again the capacity wins when the text and the addition fit in it: 64 becomes 96 for 65
// bytes. Otherwise the need is enlarged by half: 8 + 10 = 18 does not fit in 15, so 27.
INSTANTIATE_TEST_SUITE_P(Cases, RawBufferGrow,
                         testing::Values(GrowCase{0, 0, 10, 15}, GrowCase{10, 5, 2, 15}, GrowCase{10, 8, 10, 27},
                                         GrowCase{1, 1, 1, 3}, GrowCase{64, 64, 1, 96}));

TEST(RawBuffer, RefusesACapacityThatWouldOverflow)
{
    char text[4] = "abc";
    RawBuffer buffer{text, 4, 3};
    // 3 + (UINT64_MAX - 1) wraps round to 1, which would seem to fit in the 4 bytes.
    EXPECT_FALSE(RawBuffer_Grow(&buffer, UINT64_MAX - 1));
    EXPECT_EQ(buffer.text, text);
    EXPECT_EQ(buffer.capacity, 4u);
}
