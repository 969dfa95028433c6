// The collector's cost: one frame step and one full collection over 10^5 and 10^6 live objects,
// and the allocation rate of small short-lived structs with the collector stepping as it would
// each frame.
#include "core/gc/garbage_collector.h"
#include "core/arrays/ref_dynamic_array.h"
#include "core/memory/memory_manager.h"
#include "core/objects/gc_object_container.h"
#include "core/objects/kw_object_base.h"
#include "core/values/value_copy.h"

#include <benchmark/benchmark.h>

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

// The loader's roots and `live` structs reachable from them, each with one number member, held
// in rooted arrays of a thousand.
void BuildWorld(int64_t live)
{
    GcSetNewObjectGeneration(4);
    KWObjectBase* globalObject = NewStruct();
    GCObjectContainer* container = new GCObjectContainer();
    KWObjectBase::AddObjectMember(globalObject, "ObjectContainer", container, 0);
    GcRegisterGlobals(globalObject, container);
    GcSetNewObjectGeneration(0);
    GcStartThread();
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

// Small structs made and dropped, with one collector step every thousand.
void BM_SmallStructAllocation(benchmark::State& state)
{
    BuildWorld(0);
    int64_t made = 0;
    for (auto _ : state) {
        KWObjectBase* object = NewStruct();
        KWObjectBase::AddRealMember(object, "x", 1, 7);
        KWObjectBase::AddRealMember(object, "y", 2, 7);
        benchmark::DoNotOptimize(object);
        if (++made % 1000 == 0) GC_Collect(-1);
    }
    state.SetItemsProcessed(made);
    TearDownWorld();
}
BENCHMARK(BM_SmallStructAllocation);

}  // namespace
