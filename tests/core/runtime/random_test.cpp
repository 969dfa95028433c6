/*
 * Pins the exact output of a seeded generator with 16 words of state, then the helpers that shape
 * its output into integers and reals. The state is global, so the tests seed it first, and many
 * seed it again to compare two routes from the same starting point. A snapshot carries the words,
 * the index and the seed, which lets a sequence be replayed.
 */
#include "core/runtime/random.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

std::vector<uint32_t> Draw(int count)
{
    std::vector<uint32_t> values;
    for (int i = 0; i < count; ++i) values.push_back(Random_Next32());
    return values;
}

}  // namespace

TEST(RandomSetSeed, FillsEachWordFromTheLinearCongruentialStep)
{
    Random_SetSeed(0);
    RandomSnapshot snapshot;
    Random_SaveState(&snapshot);
    // 2531011 >> 16, then (38 * 214013 + 2531011) >> 16, and so on.
    EXPECT_EQ(snapshot.state[0], 38u);
    // 38 * 214013 + 2531011 = 10663505, and 10663505 >> 16 = 162.
    EXPECT_EQ(snapshot.state[1], 162u);
    EXPECT_EQ(snapshot.state[2], 567u);
    EXPECT_EQ(snapshot.state[3], 1890u);
    EXPECT_EQ(snapshot.index, 0u);
    EXPECT_EQ(snapshot.seed, 0u);
    // Shifting a 32-bit value right by 16 leaves at most 16 bits.
    for (uint32_t word : snapshot.state) EXPECT_LT(word, 0x10000u);
}

TEST(RandomNext32, FirstOutputAfterSeedZeroFollowsTheRecurrence)
{
    uint32_t s[16];
    uint32_t x = 0;
    // x takes the shifted word, not the full product, so the next step starts from 16 bits only.
    for (uint32_t& word : s) word = x = (x * 214013u + 2531011u) >> 16;
    // Index 0: the words read are 0, 13 and 9; the output lands in word 15.
    uint32_t b = s[0] ^ s[13] ^ (s[0] << 16) ^ (s[13] << 15);
    uint32_t c = s[9] ^ (s[9] >> 11);
    uint32_t n = b ^ c;
    uint32_t d = n ^ ((n << 5) & 0xDA442D24u);
    uint32_t expected = s[15] ^ b ^ d ^ (s[15] << 2) ^ (b << 18) ^ (c << 28);

    Random_SetSeed(0);
    EXPECT_EQ(Random_Next32(), expected);
    // A literal guards the recurrence written out above, so an error made alike in test and
    // generator would still show.
    EXPECT_EQ(expected, 0xCF0C5FECu);
}

TEST(RandomNext32, SequencesWorkedOutFromTheDefinition)
{
    struct Case {
        uint32_t seed;
        std::vector<uint32_t> outputs;
    } cases[] = {
        {0, {0xCF0C5FEC, 0xE6E40FCE, 0x4D8D590E, 0xEE447205, 0x8CA676E8}},
        {1, {0xAE0B7C02, 0x97CDD7C5, 0x851854DD, 0xD219384B, 0xD9BDBD54}},
        {12345, {0x9F2E1BC8, 0xEA6D9B00, 0x3610B680, 0x57740F7F, 0x855F164B}},
        {0xFFFFFFFF, {0x012963B2, 0xD56008E0, 0xA3ED13C4, 0xC68D1B96, 0x0DF8CFA6}},
    };
    for (const Case& c : cases) {
        Random_SetSeed(c.seed);
        EXPECT_EQ(Draw(5), c.outputs) << "seed " << c.seed;
    }
}

TEST(RandomState, RestoringASnapshotReplaysTheSameValues)
{
    Random_SetSeed(777);
    // 37 is no multiple of 16, so the snapshot is taken with the index partway through the words.
    Draw(37);
    RandomSnapshot snapshot;
    Random_SaveState(&snapshot);
    std::vector<uint32_t> first = Draw(100);
    // Disturbs words, index and seed, so the replay works only if the restore brings the state
    // back.
    Random_SetSeed(5);
    Random_RestoreState(&snapshot);
    EXPECT_EQ(Draw(100), first);

    RandomSnapshot after;
    Random_RestoreState(&snapshot);
    Random_SaveState(&after);
    EXPECT_EQ(after.seed, 777u);
    EXPECT_EQ(after.index, snapshot.index);
}

TEST(RandomState, AnIndexOutOfRangeIsBroughtBackIntoTheState)
{
    Random_SetSeed(3);
    RandomSnapshot snapshot;
    Random_SaveState(&snapshot);
    // A multiple of 16, so bringing it into the 16 words gives 0, the index right after seeding;
    // the next output must then equal the first one for seed 3.
    snapshot.index = 0xFFFFFFF0u;
    Random_RestoreState(&snapshot);
    Random_SaveState(&snapshot);
    EXPECT_EQ(snapshot.index, 0u);
    Random_SetSeed(3);
    uint32_t expected = Random_Next32();
    Random_RestoreState(&snapshot);
    EXPECT_EQ(Random_Next32(), expected);
}

TEST(RandomIntBelow, StaysBelowTheMagnitudeOfTheBound)
{
    Random_SetSeed(42);
    struct Case {
        int32_t n;
        // INT32_MIN has no positive counterpart in int32_t, so its row uses INT32_MAX, where only
        // the check against negative values can fail.
        int32_t below;
    } cases[] = {{5, 5}, {-5, 5}, {1, 1}, {-1, 1}, {INT32_MIN, INT32_MAX}, {INT32_MAX, INT32_MAX}};
    for (const Case& c : cases) {
        for (int i = 0; i < 200; ++i) {
            int32_t value = Random_IntBelow(c.n);
            ASSERT_GE(value, 0) << c.n;
            ASSERT_LE(value, c.below == INT32_MAX ? INT32_MAX : c.below - 1) << c.n;
        }
    }
}

TEST(RandomIntBelow, IsTheNextOutputModuloTheBound)
{
    Random_SetSeed(9);
    uint32_t raw = Random_Next32();
    Random_SetSeed(9);
    // The sign of the bound is dropped: -1000 gives the raw output modulo 1000.
    EXPECT_EQ(Random_IntBelow(-1000), static_cast<int32_t>(raw % 1000));
}

TEST(RandomIntBelow, ZeroStillDrawsAndGivesZero)
{
    Random_SetSeed(11);
    Random_Next32();
    uint32_t second = Random_Next32();
    Random_SetSeed(11);
    EXPECT_EQ(Random_IntBelow(0), 0);
    // The zero bound used up one output, so the sequence stays in step whatever bound a caller
    // passes.
    EXPECT_EQ(Random_Next32(), second);
}

TEST(RandomReal, ScalesTheOutputIntoTheHalfOpenRange)
{
    Random_SetSeed(21);
    uint32_t raw = Random_Next32();
    Random_SetSeed(21);
    // The largest output, 4294967295, divided by 2^32 is still below 1, which keeps the upper end
    // out. A double holds both the output and this quotient exactly.
    EXPECT_EQ(Random_Real(1), raw / 4294967296.0);
    Random_SetSeed(21);
    EXPECT_EQ(Random_Real(10), raw / 4294967296.0 * 10);
    for (int i = 0; i < 1000; ++i) {
        double value = Random_Real(3);
        ASSERT_GE(value, 0.0);
        ASSERT_LT(value, 3.0);
    }
}
