// A benchmark measured against the Lua 5.4 baseline in paired rounds (ours as side A, Lua as side
// B), and its counters: our and Lua's median nanoseconds per item and the ratio Lua time / our
// time, which is what the goals are stated in.
#pragma once

#include "support/lua_baseline.h"
#include "support/paired_counters.h"

#include <cstdio>
#include <utility>

// A Lua function whose one argument is the number of units it runs.
inline PairedSide LuaSide(LuaBaseline& lua, const char* function)
{
    if (!lua.Error().empty()) std::fprintf(stderr, "%s\n", lua.Error().c_str());
    return [&lua, function](int64_t count) { return lua.Time(function, count); };
}

// A unit of work is `itemsPerUnit` items (instances stepped, elements appended) on both sides.
inline void ReportAgainstLua(benchmark::State& state, const PairedTimes& times, double itemsPerUnit = 1)
{
    ReportSideTime(state, "ours_ns", times.a, 1e9 / itemsPerUnit);
    ReportSideTime(state, "lua_ns", times.b, 1e9 / itemsPerUnit);
    ReportSpread(state, "lua_over_ours", RatioSpread(times.b, times.a));
}

// `ours` runs one unit. It is a template parameter, not a std::function, so that our side's loop over
// the round's count calls it directly, as Lua's side loops inside Lua: a call through a
// std::function per unit would be most of the cost of a small unit.
template <typename Ours>
void CompareWithLua(benchmark::State& state, Ours ours, const PairedSide& lua, double itemsPerUnit = 1)
{
    const PairedTimes times = PairedRoundsOf(state, Repeated(std::move(ours)), lua);
    ReportAgainstLua(state, times, itemsPerUnit);
}
