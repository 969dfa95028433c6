// The counters of a benchmark measured against the Lua 5.4 baseline: our and Lua's nanoseconds
// per item and the ratio Lua time / our time, which is what the goals are stated in.
#pragma once

#include <benchmark/benchmark.h>

inline void ReportAgainstLua(benchmark::State& state, double oursSeconds, double luaSeconds, double items)
{
    state.counters["ours_ns"] = oursSeconds * 1e9 / items;
    state.counters["lua_ns"] = luaSeconds * 1e9 / items;
    state.counters["lua_over_ours"] = oursSeconds > 0 ? luaSeconds / oursSeconds : 0;
}
