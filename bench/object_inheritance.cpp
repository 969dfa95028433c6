// The event inheritance of a long parent chain: 1,150 objects in one chain under a root of 1,150
// events (each object ends with a table of 1,150), about the longest such chain the objects'
// loader accepts from the file that describes it, linked as the loader links them, against the
// baseline of filling the same 1,150 tables of 1,150 entries directly, which any inheritance must
// at least do, in paired rounds. The root's events are "other" events, or collision events with
// each object of the chain, whose descendants the loader's collision pass widens them to. "ratio"
// is the link's time over the baseline's; the goal is a small constant, where a walk over every
// ancestor's table would grow with the chain's depth.
#include "script/instances/object_definition.h"
#include "script/instances/object_table.h"
#include "support/paired_counters.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

constexpr int32_t kObjects = 1150;
constexpr int32_t kEvents = 1150;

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

// Chains built and freed around each link, untimed.
double LinkedChains(int64_t count, uint32_t eventType)
{
    double seconds = 0;
    for (int64_t i = 0; i < count; ++i) {
        BuildChain(eventType);
        const double start = CpuSeconds();
        Object_LinkHierarchy();
        seconds += CpuSeconds() - start;
        benchmark::DoNotOptimize(ObjectHash_Find(kObjects - 1)->events.count);
        Object_FreeAll();
    }
    return seconds;
}

// The tables freed after each fill, untimed.
double FilledTables(int64_t count)
{
    double seconds = 0;
    for (int64_t i = 0; i < count; ++i) {
        const double start = CpuSeconds();
        std::vector<EventMap> tables(kObjects);
        CEvent event{0, 0, 0};
        for (EventMap& table : tables) {
            for (uint32_t subtype = 0; subtype < kEvents; ++subtype) table.Insert(EventKey(7, subtype), &event);
        }
        seconds += CpuSeconds() - start;
        benchmark::DoNotOptimize(tables.back().count);
        for (EventMap& table : tables) table.Free();
    }
    return seconds;
}

void LinkTheChain(benchmark::State& state, uint32_t eventType)
{
    const PairedTimes times =
        PairedRoundsOf(state, [eventType](int64_t count) { return LinkedChains(count, eventType); }, FilledTables);
    ReportSideTime(state, "link_ms", times.a, 1e3);
    ReportSideTime(state, "fill_ms", times.b, 1e3);
    ReportSpread(state, "ratio", RatioSpread(times.a, times.b));
}

BENCHMARK_CAPTURE(LinkTheChain, OtherEvents, 7)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(LinkTheChain, CollisionEvents, 4)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
