#include "core/text/scratch_text.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(ScratchText, PiecesFollowOneAnotherAndOverflowIntoANewBlock)
{
    ScratchText_Reset();
    char* large = ScratchText_Alloc(1 << 20);  // more than any capacity reached before
    std::memset(large, 'a', 1 << 20);
    char* next = ScratchText_Alloc(100);
    EXPECT_EQ(next, large + (1 << 20)) << "the rest of the new block serves the next pieces";
    std::memset(next, 'b', 100);
    char* overflow = ScratchText_Alloc(1 << 20);
    std::memset(overflow, 'c', 1 << 20);
    EXPECT_EQ(large[0], 'a');
    EXPECT_EQ(next[99], 'b');
    ScratchText_Reset();
}

TEST(ScratchText, AfterResetTheBaseBlockHoldsTheLargestCapacityReached)
{
    ScratchText_Reset();
    char* large = ScratchText_Alloc(1 << 21);
    std::memset(large, 'a', 1 << 21);
    ScratchText_Reset();
    char* first = ScratchText_Alloc(1);
    ScratchText_Reset();
    char* whole = ScratchText_Alloc(1 << 21);
    EXPECT_EQ(whole, first) << "a frame with the same need allocates nothing";
    std::memset(whole, 'b', 1 << 21);
    char* following = ScratchText_Alloc(16);
    EXPECT_EQ(following, whole + (1 << 21));
    ScratchText_Reset();
}
