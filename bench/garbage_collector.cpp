// The collector's cost: one frame step and one full collection over 10^5 and 10^6 live objects,
// and the allocation rate of small short-lived structs with the collector stepping as it would
// each frame, beside Lua 5.4 making and dropping small tables (bench/reference/alloc.lua; goal:
// the ratio Lua time / ours at least 1).
#include "core/gc/garbage_collector.h"
#include "core/arrays/array_value.h"
#include "core/arrays/ref_dynamic_array.h"
#include "core/builtins/builtin_variable_table.h"
#include "script/code/compiled_values.h"
#include "core/memory/memory_manager.h"
#include "core/objects/gc_object_container.h"
#include "core/objects/kw_object_base.h"
#include "core/objects/variable_names.h"
#include "core/values/value_copy.h"
#include "support/lua_baseline.h"
#include "support/lua_comparison.h"

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

constexpr int32_t kStructsPerArray = 1000;

KWObjectBase* NewStruct() { return KWObjectBase::Allocate(0, ValueKind_Unset, ObjectKind_Struct, false); }

RValue ObjectValue(KWObjectBase* object)
{
    RValue value;
    value.object = object;
    value.flags = 0;
    value.kind = ValueKind_Object;
    return value;
}

// Which thread frees the dead objects: the "GC Thread", as in the runner, or the main thread
// inside each step, which is what the collector does when no thread runs.
enum class Frees { OnThread, InStep };

// The loader's roots and `live` structs reachable from them, each with one number member, held
// in rooted arrays of a thousand.
void BuildWorld(int64_t live, Frees frees = Frees::OnThread)
{
    GcSetNewObjectGeneration(4);
    KWObjectBase* globalObject = NewStruct();
    GCObjectContainer* container = new GCObjectContainer();
    KWObjectBase::AddObjectMember(globalObject, "ObjectContainer", container, 0);
    GcRegisterGlobals(globalObject, container);
    GcSetNewObjectGeneration(0);
    if (frees == Frees::OnThread) GcStartThread();
    for (int64_t made = 0; made < live; made += kStructsPerArray) {
        RefDynamicArrayOfRValue* array = new RefDynamicArrayOfRValue();
        array->elements = static_cast<RValue*>(MM_Alloc(sizeof(RValue) * kStructsPerArray, true));
        array->length = array->capacity = kStructsPerArray;
        GcAddRoot(array);
        GcOwnerScope owner(array);
        for (int32_t i = 0; i < kStructsPerArray; ++i) {
            KWObjectBase* element = NewStruct();
            KWObjectBase::AddRealMember(element, "value", i, 7);
            RValue value = ObjectValue(element);
            RValueAssign(&array->elements[i], &value);
        }
    }
    GC_CollectAll();
}

void TearDownWorld()
{
    GcReleaseGlobals();
    GC_CollectAll();
    GcWaitAndReset();
    GcStopThread();
    KWObjectBase::FreeRecycledObjects();
}

// One frame's step at the default budget, after the frame made a hundred short-lived structs.
void BM_FrameStep(benchmark::State& state)
{
    BuildWorld(state.range(0));
    GcSetTargetFrameTime(100);
    for (auto _ : state) {
        state.PauseTiming();
        for (int32_t i = 0; i < 100; ++i) KWObjectBase::AddRealMember(NewStruct(), "value", i, 7);
        state.ResumeTiming();
        GC_Collect(-1);
    }
    TearDownWorld();
}
BENCHMARK(BM_FrameStep)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMicrosecond);

// A complete collection of every generation, the collector thread's work included.
void BM_FullCollection(benchmark::State& state)
{
    BuildWorld(state.range(0));
    for (auto _ : state) GC_CollectAll();
    TearDownWorld();
}
BENCHMARK(BM_FullCollection)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// Small structs of three number members made and dropped, with one collector step every
// thousand, as compiled code makes the struct literal {a: i, b: 2, c: 3}. The dead structs are
// freed inside the steps: pinned to one core, the collector thread's pass would run whenever the
// scheduler picked it, inside Lua's timing as often as inside ours, and the ratio then swung from
// 0.74 to 1.24 between runs. Freed in the step, all of our work is counted on our side.
void BM_SmallStructAllocation(benchmark::State& state)
{
    constexpr int64_t kBatch = 1000;
    LuaBaseline lua{"alloc.lua"};
    if (!lua.Error().empty()) std::fprintf(stderr, "%s\n", lua.Error().c_str());
    BuildWorld(0, Frees::InStep);
    const int32_t a = VarName_FindOrAdd("a");
    const int32_t b = VarName_FindOrAdd("b");
    const int32_t c = VarName_FindOrAdd("c");
    CompareWithLua(
        state,
        [&] {
            for (int64_t i = 0; i < kBatch; ++i) {
                RValue value;
                KWObjectBase* object = RValueInitNewStruct(&value);
                for (auto [id, number] : {std::pair{a, double(i)}, {b, 2.0}, {c, 3.0}}) {
                    RValue member = RValue_Real(number);
                    Variable_WriteBySlot(object, id, ArrayIndex_None, &member);
                }
                benchmark::DoNotOptimize(object);
            }
            GC_Collect(-1);
        },
        [&lua](int64_t count) { return lua.Time("small_tables", count * kBatch); }, kBatch);
    TearDownWorld();
}
BENCHMARK(BM_SmallStructAllocation)->Iterations(1);

}  // namespace
