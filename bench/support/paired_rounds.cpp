#include "support/paired_rounds.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <ctime>

namespace {

// A side's items per round: doubled until a round takes kRoundSeconds, then scaled to it. A side
// whose one item already takes longer runs one item a round. Each count is timed twice and the
// lesser taken: a burst of load (a page fault, an interrupt served on the process's time) only
// ever adds to a run, and one run stretched so would fix a count far too small, leaving every
// round's figure mostly the clock's own cost.
int64_t CalibratedCount(const PairedSide& side)
{
    constexpr int64_t kMostItems = int64_t(1) << 30;
    int64_t count = 1;
    for (;;) {
        const double first = side(count);
        const double seconds = std::min(first, side(count));
        if (seconds >= kRoundSeconds || count >= kMostItems) return count;
        if (seconds * 8 >= kRoundSeconds) return std::min(kMostItems, int64_t(std::ceil(count * kRoundSeconds / seconds)));
        count *= 2;
    }
}

double Quantile(const std::vector<double>& sorted, double fraction)
{
    const double position = fraction * double(sorted.size() - 1);
    const size_t below = size_t(position);
    const size_t above = std::min(below + 1, sorted.size() - 1);
    return sorted[below] + (sorted[above] - sorted[below]) * (position - double(below));
}

}  // namespace

double CpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

PairedSide Timed(std::function<void(int64_t count)> work)
{
    return [work = std::move(work)](int64_t count) {
        const double start = CpuSeconds();
        work(count);
        return CpuSeconds() - start;
    };
}

PairedTimes RunPairedRounds(const PairedSide& a, const PairedSide& b, int rounds)
{
    const int64_t aCount = CalibratedCount(a), bCount = CalibratedCount(b);
    PairedTimes times;
    for (int round = 0; round < rounds; ++round) {
        if (round % 2 == 0) {
            times.a.push_back(a(aCount) / double(aCount));
            times.b.push_back(b(bCount) / double(bCount));
        } else {
            times.b.push_back(b(bCount) / double(bCount));
            times.a.push_back(a(aCount) / double(aCount));
        }
    }
    return times;
}

Spread SpreadOf(std::vector<double> values)
{
    if (values.empty()) return {};
    std::sort(values.begin(), values.end());
    return {Quantile(values, 0.5), Quantile(values, 0.25), Quantile(values, 0.75)};
}

Spread RatioSpread(const std::vector<double>& over, const std::vector<double>& under)
{
    std::vector<double> ratios;
    for (size_t i = 0; i < std::min(over.size(), under.size()); ++i) {
        if (under[i] > 0) ratios.push_back(over[i] / under[i]);
    }
    return SpreadOf(std::move(ratios));
}
