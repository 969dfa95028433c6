/*
 * Exercises a per-frame pool of text pieces: ScratchText_Alloc hands out consecutive bytes, and
 * ScratchText_Reset ends the frame and adjusts the block kept for the next one. The pool's state
 * outlives each test, so every test starts with a reset and ends with one. Addresses are compared
 * to tell whether a piece came from the same block.
 */
#include "core/text/scratch_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <deque>
#include <random>
#include <vector>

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
    // Pieces handed out earlier must keep their place and content when a later one needs another
    // block, since callers hold plain pointers until the reset.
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
    // One byte is enough to learn where the base block starts.
    char* first = ScratchText_Alloc(1);
    ScratchText_Reset();
    char* whole = ScratchText_Alloc(1 << 21);
    // Had the base been smaller than 2 MiB, this piece would have come from another block at
    // another address.
    EXPECT_EQ(whole, first) << "a frame with the same need allocates nothing";
    std::memset(whole, 'b', 1 << 21);
    char* following = ScratchText_Alloc(16);
    EXPECT_EQ(following, whole + (1 << 21));
    ScratchText_Reset();
}

// Seeded random frames of pieces, now and then a huge one, then a steady stretch: after every
// frame the pool holds at most three times the largest use of the last 60 frames (or its least
// size), and once the frames repeat, a frame allocates nothing.
TEST(ScratchText, ThePoolHoldsWhatTheRecentFramesUsed)
{
    constexpr size_t kRecent = 60;
    constexpr int64_t kLeast = 64 * 1024;
    for (uint32_t seed = 1; seed <= 3; ++seed) {
        // The first reset closes the frame in progress, and the 60 after it are empty frames that
        // push older uses out of the window.
        for (size_t i = 0; i <= kRecent; ++i) ScratchText_Reset();  // no history of earlier uses
        std::mt19937 random(seed);
        std::deque<int64_t> uses;
        auto frame = [&](const std::vector<int32_t>& pieces) {
            int64_t used = 0;
            for (int32_t bytes : pieces) {
                char* piece = ScratchText_Alloc(bytes);
                // A failed ASSERT leaves only this lambda, not the test.
                ASSERT_NE(piece, nullptr);
                if (bytes > 0) piece[0] = piece[bytes - 1] = 'x';
                used += bytes;
            }
            ScratchText_Reset();
            uses.push_back(used);
            if (uses.size() > kRecent) uses.pop_front();
            const int64_t recent = *std::max_element(uses.begin(), uses.end());
            // For example, a largest use of 203017 bytes allows 609051, while one of 10000 allows
            // the 65536 of kLeast.
            EXPECT_LE(ScratchText_BytesHeld(), std::max(kLeast, 3 * recent)) << "seed " << seed;
        };
        for (int f = 0; f < 300; ++f) {
            std::vector<int32_t> pieces(random() % 6);
            // The exponent is drawn evenly, so small and large sizes are equally likely by
            // magnitude. Most pieces stay below 64 KiB; about one in twenty may reach towards 16
            // MiB.
            for (int32_t& bytes : pieces) bytes = int32_t(std::exp2(std::uniform_real_distribution<double>(0, random() % 20 == 0 ? 24 : 16)(random)));
            frame(pieces);
        }
        const std::vector<int32_t> steady = {3000, 200000, 17};
        // Twice the window, so the random frames no longer influence the pool's size.
        for (size_t f = 0; f < 2 * kRecent; ++f) frame(steady);
        char* first = ScratchText_Alloc(1);
        ScratchText_Reset();
        frame(steady);
        EXPECT_EQ(ScratchText_Alloc(1), first) << "a frame like the recent ones allocates nothing";
        ScratchText_Reset();
    }
}
