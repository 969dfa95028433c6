// Paired rounds: the way every benchmark that reports a ratio times its two sides. The sides run in
// alternation inside one process, in short rounds (A then B, then B then A, and so on), so that a
// burst of load on a shared machine lands on both sides of a round alike; the figure is the median
// of the per-round ratios, with the first and third quartiles as its spread.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

// One side's work: runs `count` items and returns the seconds they took, so that a side can leave
// out of its time what is not its work (Timed wraps a side that has nothing to leave out).
using PairedSide = std::function<double(int64_t count)>;

// The process's CPU time in seconds, the clock the sides are timed on: on a loaded machine a round
// of wall time would count whatever other programs ran while this one waited for a core, on one
// side and not the other; the CPU time of the process counts its own threads' work alone (the
// collector's, the GPU driver's included).
double CpuSeconds();

PairedSide Timed(std::function<void(int64_t count)> work);

// A side whose every item is one call of `item`. The item's type is the template's, never a
// std::function, so that the side's own loop calls it directly: the harness then adds one call per
// round and nothing per item, as a baseline that loops inside Lua or in plain C++ pays.
template <typename Item>
PairedSide Repeated(Item item)
{
    return Timed([item](int64_t count) mutable {
        for (int64_t i = 0; i < count; ++i) item();
    });
}

// Seconds per item of each side, one entry per round.
struct PairedTimes {
    std::vector<double> a;
    std::vector<double> b;
};

// The median and the quartiles of a list of figures, by linear interpolation between its sorted
// values.
struct Spread {
    double median = 0;
    double firstQuartile = 0;
    double thirdQuartile = 0;
};

constexpr int kPairedRounds = 16;
// Enough work per side and round to dwarf the clock's resolution and cost, and little enough that
// both sides of a round see the same load.
constexpr double kRoundSeconds = 0.004;

// Each side's item count per round grows from 1 until its round takes kRoundSeconds, each count run
// twice (these first runs also warm it up); then `rounds` rounds run, even rounds A then B, odd
// rounds B then A.
PairedTimes RunPairedRounds(const PairedSide& a, const PairedSide& b, int rounds = kPairedRounds);

Spread SpreadOf(std::vector<double> values);

// The spread of over[i] / under[i], round by round.
Spread RatioSpread(const std::vector<double>& over, const std::vector<double>& under);
