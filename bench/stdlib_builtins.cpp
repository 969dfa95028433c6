// Standard-library builtins called by index as compiled code calls them, beside the same logic in
// Lua 5.4 run in this program (bench/reference/stdlib_*.lua), in paired rounds: "ops_per_s" and
// "lua_ops_per_s" are the runner's and Lua's median rates on the same work and "vs_lua" the
// runner's time over Lua's (below 1: faster than Lua's own library).
#include "core/arrays/array_value.h"
#include "core/runtime/random.h"
#include "core/text/scratch_text.h"
#include "core/text/shared_text.h"
#include "core/values/value_copy.h"
#include "script/code/compiled_calls.h"
#include "script/code/function_lookup.h"
#include "stdlib/containers/ds_builtins.h"
#include "stdlib/containers/ds_teardown.h"
#include "stdlib/maths/maths_module.h"
#include "support/lua_comparison.h"

#include <benchmark/benchmark.h>

#include <string>
#include <utility>
#include <vector>

namespace {

int32_t BuiltinIndex(const char* name)
{
    int32_t index = -1;
    if (!Function_Find(name, &index)) {
        Ds_RegisterBuiltins();
        Maths_RegisterBuiltins();
        Function_Find(name, &index);
    }
    return index;
}

// The arguments stay on the stack, as compiled code passes them: a heap list per call would be
// measured as the builtin's time, and so would a copy of a list (a memmove call per call).
template <typename... Arguments>
RValue CallByIndex(int32_t index, Arguments*... arguments)
{
    RValue* argv[] = {arguments..., nullptr};
    RValue result{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined};
    CallBuiltinByIndex(nullptr, nullptr, &result, int32_t(sizeof...(arguments)), index, argv);
    return result;
}

// One operation of ours against the Lua function (its argument the count of operations), in paired
// rounds.
template <typename Operation>
void Compare(benchmark::State& state, Operation operation, LuaBaseline& lua, const char* luaFunction)
{
    const PairedTimes times = PairedRoundsOf(state, Repeated(std::move(operation)), LuaSide(lua, luaFunction));
    state.counters["ops_per_s"] = 1 / SpreadOf(times.a).median;
    state.counters["lua_ops_per_s"] = 1 / SpreadOf(times.b).median;
    ReportSpread(state, "vs_lua", RatioSpread(times.a, times.b));
}

// ds_map_find_value on a map of the 1,000 string keys "key1".."key1000"; one operation is one
// lookup.
void MapFindValue(benchmark::State& state)
{
    LuaBaseline lua("stdlib_map_lookup.lua");
    if (!lua.Error().empty()) return state.SkipWithError(lua.Error().c_str());
    const int32_t create = BuiltinIndex("ds_map_create"), add = BuiltinIndex("ds_map_add"),
                  find = BuiltinIndex("ds_map_find_value");
    RValue map = CallByIndex(create);
    std::vector<RValue> keys(1000);
    for (int i = 0; i < 1000; ++i) {
        keys[size_t(i)] = RValue{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined};
        RValueInitString(&keys[size_t(i)], ("key" + std::to_string(i + 1)).c_str());
        RValue value = RValue_Real(i + 1);
        CallByIndex(add, &map, &keys[size_t(i)], &value);
    }
    int64_t lookups = 0;
    double sum = 0;
    Compare(state, [&] { sum += CallByIndex(find, &map, &keys[size_t(lookups++ % 1000)]).real; }, lua, "lookups");
    benchmark::DoNotOptimize(sum);
    for (RValue& key : keys) RValueFree(&key);
    Ds_DestroyAll();
}

// 100 texts "x={0} y={1}" through string() with i and string_format(i * 0.5, 1, 2), stored in an
// array as compiled code stores elements, then joined with string_join_ext; one operation is the
// joined text.
void StringBuilding(benchmark::State& state)
{
    LuaBaseline lua("stdlib_string_building.lua");
    if (!lua.Error().empty()) return state.SkipWithError(lua.Error().c_str());
    const int32_t string = BuiltinIndex("string"), format = BuiltinIndex("string_format"),
                  join = BuiltinIndex("string_join_ext");
    RValue pattern{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined}, comma = pattern;
    RValueInitString(&pattern, "x={0} y={1}");
    RValueInitString(&comma, ",");
    RValue one = RValue_Real(1), two = RValue_Real(2);
    size_t length = 0;
    const auto operation = [&] {
        RValue texts{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined};
        for (int i = 0; i < 100; ++i) {
            RValue number = RValue_Real(i), half = RValue_Real(i * 0.5);
            RValue formatted = CallByIndex(format, &half, &one, &two);
            RValue text = CallByIndex(string, &pattern, &number, &formatted);
            Array_SetValue(&texts, &text, nullptr, i);
            RValueFree(&text);
            RValueFree(&formatted);
        }
        RValue joined = CallByIndex(join, &comma, &texts);
        length += joined.text != nullptr ? size_t(SharedText_Length(joined.text)) : 0;
        RValueFree(&joined);
        RValueFree(&texts);
        ScratchText_Reset();  // as the frame driver does: the texts of numbers live one frame
    };
    Compare(state, operation, lua, "build");
    benchmark::DoNotOptimize(length);
    RValueFree(&pattern);
    RValueFree(&comma);
}

// array_sort(a, true) of a fresh copy of 100,000 random reals, the copy written element by element
// as compiled code writes; one operation is one copy and sort.
void ArraySort(benchmark::State& state)
{
    constexpr int32_t kCount = 100000;
    LuaBaseline lua("stdlib_sort.lua");
    if (!lua.Error().empty()) return state.SkipWithError(lua.Error().c_str());
    const int32_t sort = BuiltinIndex("array_sort");
    std::vector<double> source(kCount);
    for (double& number : source) number = Random_Real(1);
    RValue ascending{.real = 1, .flags = 0, .kind = ValueKind_Bool};
    const auto operation = [&] {
        RValue copy{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined};
        for (int32_t i = kCount - 1; i >= 0; --i) {
            const RValue number = RValue_Real(source[size_t(i)]);
            Array_SetValue(&copy, &number, nullptr, i);
        }
        CallByIndex(sort, &copy, &ascending);
        RValueFree(&copy);
    };
    Compare(state, operation, lua, "sort_copy");
}

}  // namespace

BENCHMARK(MapFindValue)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(ArraySort)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(StringBuilding)->Iterations(1)->Unit(benchmark::kMillisecond);
