// Builtins called as compiled game code calls them (a bound record, the arguments in the caller's
// own array), beside a plain C++ call of a function that does the same work on the same argument
// values, in paired rounds: "ours_ns" and "plain_ns" are each call's median time and "vs_plain" the
// compiled call's time over the plain call's.
#include "core/values/value_copy.h"
#include "script/code/compiled_calls.h"
#include "script/code/function_lookup.h"
#include "script/code/script.h"
#include "stdlib/containers/ds_builtins.h"
#include "stdlib/containers/ds_grid.h"
#include "stdlib/containers/ds_teardown.h"
#include "stdlib/maths/maths_module.h"
#include "support/paired_counters.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

// A record as the game link binds it.
LinkRecord BoundRecord(const char* name)
{
    if (int32_t index = -1; !Function_Find(name, &index)) {
        Ds_RegisterBuiltins();
        Maths_RegisterBuiltins();
    }
    LinkRecord record{name, -1};
    Function_Find(name, &record.id);
    CompiledBuiltin_Bind(&record);
    return record;
}

// The same work as ds_grid_height and point_distance, as a C++ caller would write it.
[[gnu::noinline]] double PlainGridHeight(const RValue* args)
{
    const CDS_Grid* grid = DsGrid_Find(ArgInt32(args, 0));
    return grid != nullptr ? grid->height : 0;
}

[[gnu::noinline]] double PlainPointDistance(const RValue* args)
{
    const float dx = ArgFloat(args, 2) - ArgFloat(args, 0), dy = ArgFloat(args, 3) - ArgFloat(args, 1);
    return std::sqrt(double(dx) * dx + double(dy) * dy);
}

// A side of calls whose results are summed, so that none is left out.
template <typename Call>
PairedSide Calls(Call call)
{
    return Timed([call](int64_t count) {
        double sum = 0;
        for (int64_t i = 0; i < count; ++i) sum += call();
        benchmark::DoNotOptimize(sum);
    });
}

template <typename Compiled, typename Plain>
void Measure(benchmark::State& state, Compiled compiled, Plain plain)
{
    const PairedTimes times = PairedRoundsOf(state, Calls(compiled), Calls(plain));
    ReportSideTime(state, "ours_ns", times.a, 1e9);
    ReportSideTime(state, "plain_ns", times.b, 1e9);
    ReportSpread(state, "vs_plain", RatioSpread(times.a, times.b));
}

void GridHeight(benchmark::State& state)
{
    const LinkRecord create = BoundRecord("ds_grid_create"), height = BoundRecord("ds_grid_height");
    RValue grid{}, width = RValue_Real(40), rows = RValue_Real(30);
    CallCompiledBuiltin(nullptr, nullptr, &grid, create, width, rows);
    RValue result{};
    Measure(
        state,
        [&] {
            CallCompiledBuiltin(nullptr, nullptr, &result, height, grid);
            return result.real;
        },
        [&] {
            RValue argument;
            RValueCopyWords(&argument, &grid);
            return PlainGridHeight(&argument);
        });
    Ds_DestroyAll();
}

void PointDistance(benchmark::State& state)
{
    const LinkRecord distance = BoundRecord("point_distance");
    RValue x1 = RValue_Real(3), y1 = RValue_Real(4), x2 = RValue_Real(15), y2 = RValue_Real(-1);
    RValue result{};
    Measure(
        state,
        [&] {
            CallCompiledBuiltin(nullptr, nullptr, &result, distance, x1, y1, x2, y2);
            return result.real;
        },
        [&] {
            RValue arguments[4];
            RValueCopyWords(&arguments[0], &x1);
            RValueCopyWords(&arguments[1], &y1);
            RValueCopyWords(&arguments[2], &x2);
            RValueCopyWords(&arguments[3], &y2);
            return PlainPointDistance(arguments);
        });
}

}  // namespace

BENCHMARK(GridHeight)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(PointDistance)->Iterations(1)->Unit(benchmark::kMillisecond);
