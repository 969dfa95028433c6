// Builtins called as compiled game code calls them (a bound record, the arguments in the caller's
// own array), beside a plain C++ call of a function that does the same work on the same argument
// values. Each benchmark's time (manual) is the compiled call's; "plain_ns" is the plain call's
// time per call and "vs_plain" the compiled call's time over the plain call's.
#include "core/values/value_copy.h"
#include "script/code/compiled_calls.h"
#include "script/code/function_lookup.h"
#include "script/code/script.h"
#include "stdlib/containers/ds_builtins.h"
#include "stdlib/containers/ds_grid.h"
#include "stdlib/containers/ds_teardown.h"
#include "stdlib/maths/maths_module.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int64_t kCalls = 1000000;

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

template <typename Compiled, typename Plain>
void Measure(benchmark::State& state, Compiled compiled, Plain plain)
{
    double ourSeconds = 0, plainSeconds = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        double sum = 0;
        for (int64_t i = 0; i < kCalls; ++i) sum += compiled();
        benchmark::DoNotOptimize(sum);
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(seconds);
        ourSeconds += seconds;
        start = Clock::now();
        sum = 0;
        for (int64_t i = 0; i < kCalls; ++i) sum += plain();
        benchmark::DoNotOptimize(sum);
        plainSeconds += std::chrono::duration<double>(Clock::now() - start).count();
    }
    const double calls = double(state.iterations()) * double(kCalls);
    state.SetItemsProcessed(int64_t(calls));
    state.counters["plain_ns"] = plainSeconds / calls * 1e9;
    state.counters["vs_plain"] = plainSeconds > 0 ? ourSeconds / plainSeconds : 0;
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

BENCHMARK(GridHeight)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(PointDistance)->UseManualTime()->Unit(benchmark::kMillisecond);
