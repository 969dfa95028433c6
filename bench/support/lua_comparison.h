// The counters of a benchmark measured against the Lua 5.4 baseline in paired rounds (ours as side
// A, Lua as side B): our and Lua's median nanoseconds per item and the ratio Lua time / our time,
// which is what the goals are stated in.
#pragma once

#include "support/paired_counters.h"

inline void ReportAgainstLua(benchmark::State& state, const PairedTimes& times)
{
    ReportSideTime(state, "ours_ns", times.a, 1e9);
    ReportSideTime(state, "lua_ns", times.b, 1e9);
    ReportSpread(state, "lua_over_ours", RatioSpread(times.b, times.a));
}
