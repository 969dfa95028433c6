// The event inheritance of a long parent chain: 4,000 objects in one chain under a root of 4,000
// events (each object ends with a table of 4,000), linked as the loader links them, against the
// baseline of filling the same 4,000 tables of 4,000 entries directly, which any inheritance must
// at least do. The root's events are "other" events, or collision events with each object of the
// chain, whose descendants the loader's collision pass widens them to. "ratio" is the link's time
// over the baseline's; the goal is a small constant, where a walk over every ancestor's table
// would grow with the chain's depth.
#include "script/instances/object_definition.h"
#include "script/instances/object_table.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

namespace {

constexpr int32_t kObjects = 4000;
constexpr int32_t kEvents = 4000;

double linkSeconds = 0;
double baselineSeconds = 0;

// The chain: object 0 the root with every event, each next object the child of the one before.
void BuildChain(uint32_t eventType)
{
    ObjectTable_Init();
    for (int32_t i = 0; i < kObjects; ++i) {
        Object_InsertNamed(i);
        ObjectHash_Find(i)->parentIndex = i - 1;
    }
    ObjectCount = kObjects;
    CObjectDef* root = ObjectHash_Find(0);
    for (uint32_t subtype = 0; subtype < kEvents; ++subtype) {
        const uint64_t key = EventKey(eventType, subtype);
        root->events.Insert(key, Object_NewEvent(int32_t(subtype % 16), 0, key));
    }
}

void LinkTheChain(benchmark::State& state, uint32_t eventType)
{
    for (auto _ : state) {
        state.PauseTiming();
        BuildChain(eventType);
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        Object_LinkHierarchy();
        linkSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        benchmark::DoNotOptimize(ObjectHash_Find(kObjects - 1)->events.count);
        state.PauseTiming();
        Object_FreeAll();
        state.ResumeTiming();
    }
    if (baselineSeconds > 0) state.counters["ratio"] = linkSeconds / baselineSeconds;
}

void FillTheTables(benchmark::State& state)
{
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        std::vector<EventMap> tables(kObjects);
        CEvent event{0, 0, 0};
        for (EventMap& table : tables) {
            for (uint32_t subtype = 0; subtype < kEvents; ++subtype) table.Insert(EventKey(7, subtype), &event);
        }
        baselineSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        benchmark::DoNotOptimize(tables.back().count);
        for (EventMap& table : tables) table.Free();
    }
}

BENCHMARK(FillTheTables)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK_CAPTURE(LinkTheChain, OtherEvents, 7)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK_CAPTURE(LinkTheChain, CollisionEvents, 4)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
