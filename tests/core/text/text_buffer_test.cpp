/*
 * Checks how a text buffer grows: TextBuffer_Reserve returns the place to write, and the caller
 * advances length itself.
 */
#include "core/text/text_buffer.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(TextBuffer_Reserve, GrowsByHalfAgainOrToHalfAgainTheNeed)
{
    TextBuffer buffer{};
    char* end = TextBuffer_Reserve(&buffer, 10);
    EXPECT_EQ(buffer.capacity, 15);
    EXPECT_EQ(end, buffer.data);
    // Ten bytes include the NUL, which length leaves out.
    std::memcpy(end, "123456789", 10);
    buffer.length = 9;

    end = TextBuffer_Reserve(&buffer, 20);
    // The need is 9 + 20 = 29, and half again makes 43, more than the 22 from growing the old
    // capacity.
    EXPECT_EQ(buffer.capacity, 43);
    EXPECT_EQ(end, buffer.data + 9);
    EXPECT_STREQ(buffer.data, "123456789") << "growth keeps the text";
    std::memset(end, 'x', 20);

    TextBuffer_Free(&buffer);
    EXPECT_EQ(buffer.data, nullptr);
    EXPECT_EQ(buffer.capacity, 0);
    EXPECT_EQ(buffer.length, 0);
}

TEST(TextBuffer_Reserve, KeepsTheBlockWhileTheRequestAndANulFit)
{
    TextBuffer buffer{};
    TextBuffer_Reserve(&buffer, 10);
    buffer.length = 4;
    char* data = buffer.data;
    // 4 + 10 and a NUL fill the 15 bytes exactly; one byte more forces growth to 22.
    TextBuffer_Reserve(&buffer, 10);
    EXPECT_EQ(buffer.data, data);
    EXPECT_EQ(buffer.capacity, 15);
    TextBuffer_Reserve(&buffer, 11);
    EXPECT_EQ(buffer.capacity, 22);
    TextBuffer_Free(&buffer);
}
