// The paired rounds' arithmetic: the spread of a known list, the per-round ratios, and the order
// the two sides run in. The sides report made-up seconds, so no test waits on the clock.
#include "support/paired_rounds.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(PairedRoundsSpread, MedianAndQuartilesOfAKnownList)
{
    struct Case {
        std::vector<double> values;
        Spread expected;
    };
    const std::vector<Case> cases = {
        {{7, 1, 5, 3, 9}, {5, 3, 7}},
        {{4, 1, 3, 2}, {2.5, 1.75, 3.25}},
        {{2}, {2, 2, 2}},
        {{10, 1, 1, 1, 1, 1, 1, 1, 1}, {1, 1, 1}},
    };
    for (const Case& c : cases) {
        const Spread spread = SpreadOf(c.values);
        EXPECT_DOUBLE_EQ(spread.median, c.expected.median);
        EXPECT_DOUBLE_EQ(spread.firstQuartile, c.expected.firstQuartile);
        EXPECT_DOUBLE_EQ(spread.thirdQuartile, c.expected.thirdQuartile);
    }
}

TEST(PairedRoundsSpread, RatiosAreTakenRoundByRound)
{
    const Spread spread = RatioSpread({2, 9, 4, 30}, {1, 3, 1, 10});
    EXPECT_DOUBLE_EQ(spread.median, 3);
    EXPECT_DOUBLE_EQ(spread.firstQuartile, 2.75);
    EXPECT_DOUBLE_EQ(spread.thirdQuartile, 3.25);
}

// Side A takes 1 ms an item and side B 3 ms: two calibrating runs each (A, then B) find their
// counts, 4 and 2 items, and then the rounds alternate.
TEST(PairedRounds, SidesAlternateAThenBThenBThenA)
{
    std::string calls;
    std::vector<int64_t> counts;
    auto side = [&](char name, double secondsPerItem) -> PairedSide {
        return [&, name, secondsPerItem](int64_t count) {
            calls += name;
            counts.push_back(count);
            return double(count) * secondsPerItem;
        };
    };
    const PairedTimes times = RunPairedRounds(side('A', 0.001), side('B', 0.003), 6);
    EXPECT_EQ(calls, "AABB" "ABBAABBAABBA");
    EXPECT_EQ(counts, (std::vector<int64_t>{1, 1, 1, 1, 4, 2, 2, 4, 4, 2, 2, 4, 4, 2, 2, 4}));
    ASSERT_EQ(times.a.size(), 6u);
    ASSERT_EQ(times.b.size(), 6u);
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_DOUBLE_EQ(times.a[i], 0.001);
        EXPECT_DOUBLE_EQ(times.b[i], 0.003);
    }
    EXPECT_DOUBLE_EQ(RatioSpread(times.b, times.a).median, 3);
}

// A burst of load lands on one run of a side: whichever run of the calibration it stretches, and by
// however much, the side keeps the count it finds without it. Sides cheap and dear per item.
TEST(PairedRounds, ABurstOnAnyOneCalibratingRunLeavesTheCountAlone)
{
    auto countsWithBurstAt = [](double secondsPerItem, int burstCall, double burst) {
        int call = 0;
        std::vector<int64_t> counts;
        const PairedSide side = [&](int64_t count) {
            counts.push_back(count);
            return double(count) * secondsPerItem + (call++ == burstCall ? burst : 0.0);
        };
        RunPairedRounds(side, [](int64_t) { return 1.0; }, 1);
        return counts;
    };
    for (const double secondsPerItem : {1e-9, 3e-7, 1e-4, 0.001, 0.01}) {
        const std::vector<int64_t> calm = countsWithBurstAt(secondsPerItem, -1, 0);
        const size_t calibratingRuns = calm.size() - 1;
        for (size_t burstCall = 0; burstCall < calibratingRuns; ++burstCall) {
            for (const double burst : {1e-4, 5e-4, 0.004, 1.0}) {
                const std::vector<int64_t> counts = countsWithBurstAt(secondsPerItem, int(burstCall), burst);
                EXPECT_EQ(counts.back(), calm.back())
                    << secondsPerItem << " s an item, a burst of " << burst << " s on calibrating run " << burstCall;
            }
        }
    }
}

// An empty item costs nothing per item: the side's loop calls it directly, so the optimiser removes
// the empty loop whole and a round of a billion items takes only the clock's two reads. A call per
// item through a function object would cost about a nanosecond each. The CPU clock counts this
// process's work alone, so a busy machine does not change the figure.
TEST(PairedRounds, AnEmptySideAddsNothingPerItem)
{
#ifndef NDEBUG
    GTEST_SKIP() << "only the release build's optimiser removes the empty loop whole";
#endif
    const PairedTimes times = RunPairedRounds(Repeated([] {}), Repeated([] {}), 4);
    EXPECT_LT(SpreadOf(times.a).median, 1e-12);
    EXPECT_LT(SpreadOf(times.b).median, 1e-12);
}

}  // namespace
