// The counters of a paired-rounds figure. A ratio keeps the counter name it has always had (its
// median) and gets its quartiles beside it, as <name>_q1 and <name>_q3, so readers of the old name
// keep working.
#pragma once

#include "support/paired_rounds.h"

#include <benchmark/benchmark.h>

#include <string>

// Runs the paired rounds as the benchmark's iteration; register it with ->Iterations(1), since each
// iteration runs every round.
inline PairedTimes PairedRoundsOf(benchmark::State& state, const PairedSide& a, const PairedSide& b,
                                  int rounds = kPairedRounds)
{
    PairedTimes times;
    for (auto _ : state) times = RunPairedRounds(a, b, rounds);
    return times;
}

inline void ReportSpread(benchmark::State& state, const std::string& name, const Spread& spread)
{
    state.counters[name] = spread.median;
    state.counters[name + "_q1"] = spread.firstQuartile;
    state.counters[name + "_q3"] = spread.thirdQuartile;
}

// The median time per item of one side, in the counter's unit (1e9 for nanoseconds).
inline void ReportSideTime(benchmark::State& state, const std::string& name, const std::vector<double>& seconds,
                           double scale)
{
    state.counters[name] = SpreadOf(seconds).median * scale;
}
