// The frame loop's own cost: frames per second of the whole tick with no sleeping and 10,000
// instances whose step event does a little work, the same loop with the profiler on (off, the
// plain loop's figure must not move: a measuring point is one byte test), and the cost per
// instance of the begin-step, step and end-step passes.
#include "core/objects/global_object.h"
#include "core/runtime/profiler.h"
#include "core/runtime/startup_settings.h"
#include "rooms/rooms/room.h"
#include "script/code/game_link.h"
#include "script/instances/instance.h"
#include "script/instances/object_definition.h"
#include "script/instances/object_table.h"
#include "shell/events/event_passes.h"
#include "shell/frame/frame_driver.h"
#include "shell/frame/tick.h"
#include "shell/objects/object_lists.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

constexpr int kInstances = 10000;

// A step event's little work: move by the speed and wrap around a 640 by 480 room.
RValue* Wander(KWObjectBase* object, KWObjectBase*, RValue* result, int32_t, RValue**)
{
    CInstance* self = static_cast<CInstance*>(object);
    self->x += 1.5f;
    if (self->x > 640) self->x -= 640;
    self->y += self->x > 320 ? 0.5f : -0.5f;
    return result;
}

LinkFunctionEntry codes[] = {{"vsl_Object_obj_wander_Step_0", Wander, nullptr}};

bool FillCodes(GameLink* link)
{
    link->functionTable = codes;
    link->functionCount = 1;
    return false;
}

int64_t now = 0;
int64_t Now() { return now; }
void NoSleep(int64_t) {}

// One object with begin step, step and end step events, and its instances in one room.
struct World {
    CRoom room;
    std::vector<CInstance*> instances;

    World()
    {
        GlobalObject_Create(0);
        ObjectTable_Init();
        CObjectDef* object = ObjectHash_Find(Object_Add());
        for (int32_t subtype : {0, 1, 2}) {
            const uint64_t key = EventKey(EventType_Step, uint32_t(subtype));
            object->events.Insert(key, Object_NewEvent(0, object->index, key));
        }
        ObjectLists_Rebuild();
        GameLink_SetFill(FillCodes);
        GameLink_Load();
        CurrentRoom = &room;
        for (int i = 0; i < kInstances; ++i)
            instances.push_back(room.CreateInstance(float(i % 640), float(i % 480), object->index));
        room.speed = 1000000;
        FrameDriver_SetClock({Now, NoSleep});
        FramePacingOn = false;
        Startup.running = true;
    }
};

World& TheWorld()
{
    static World world;
    return world;
}

void BM_FrameLoop(benchmark::State& state)
{
    TheWorld();
    for (auto _ : state) {
        now += 1000;
        benchmark::DoNotOptimize(RunFrame());
    }
    state.counters["frames_per_second"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FrameLoop)->Unit(benchmark::kMillisecond);

// Profiling to a report that is never written (no interval), so only the measuring counts.
void BM_FrameLoopProfiled(benchmark::State& state)
{
    TheWorld();
    Profiler::Init("bench_profile.txt", 0, false);
    for (auto _ : state) {
        now += 1000;
        benchmark::DoNotOptimize(RunFrame());
    }
    Profiler::Free();
    state.counters["frames_per_second"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FrameLoopProfiled)->Unit(benchmark::kMillisecond);

void BM_StepPasses(benchmark::State& state)
{
    TheWorld();
    for (auto _ : state) {
        StepEventPass(1);
        StepEventPass(0);
        StepEventPass(2);
    }
    state.counters["per_instance"] = benchmark::Counter(double(state.iterations()) * kInstances,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_StepPasses)->Unit(benchmark::kMillisecond);

}  // namespace
