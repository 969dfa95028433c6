// The cost per instance of what keeps a room's instances in depth order: making N instances,
// destroying them newest first and in a random order, deactivating and re-activating them, and
// giving every one a new depth each step (depth = -y of a top-down game), at N = 1,000, 10,000 and
// 100,000, with the instances made in rising, falling and random depth. Each row runs the
// operation at distinct depths against the same operation at one shared depth, in paired rounds,
// in the legacy runtime's depth-sorted list and in the layers of the newer runtime (a dynamic
// layer a depth). The per-instance time should stay flat from 1,000 to 100,000. A last row puts
// one instance to sleep a step and wakes the one of the step before, among N: its time a step
// should stay flat too.
#include "core/gc/garbage_collector.h"
#include "core/objects/global_object.h"
#include "core/data_image/game_header.h"
#include "rooms/rooms/room.h"
#include "script/instances/collision_tree.h"
#include "script/instances/instance.h"
#include "script/instances/instance_table.h"
#include "script/instances/object_table.h"
#include "shell/frame/tick.h"
#include "shell/objects/object_lists.h"
#include "support/paired_counters.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <numeric>
#include <random>
#include <vector>

namespace {

enum Order : int64_t { Rising, Falling, Random, Equal };
enum Operation : int64_t { Create, DestroyNewestFirst, DestroyAnyOrder, Deactivate, Activate, DepthEachStep, OneAStep };

constexpr int32_t kOneAStepSteps = 4096;
constexpr int32_t kDepthSteps = 4;

int32_t TheObject()
{
    static const int32_t object = [] {
        GlobalObject_Create(0);
        ObjectTable_Init();
        const int32_t index = Object_Add();
        Object_LinkHierarchy();
        ObjectLists_Rebuild();
        CollisionTree_Reset();
        return index;
    }();
    return object;
}

// The depths of `count` instances in the order they are made; the equal order is the baseline.
std::vector<int32_t> DepthsOf(Order order, int32_t count)
{
    std::vector<int32_t> depths(size_t(count), 0);
    if (order == Equal) return depths;
    std::iota(depths.begin(), depths.end(), 0);
    if (order == Falling) std::reverse(depths.begin(), depths.end());
    if (order == Random) std::shuffle(depths.begin(), depths.end(), std::mt19937(7));
    return depths;
}

// A fresh room holding the instances, made current.
struct Scene {
    std::unique_ptr<CRoom> room = std::make_unique<CRoom>();
    std::vector<CInstance*> made;

    Scene(bool layers, const std::vector<int32_t>& depths, bool timedCreation, double& seconds)
    {
        NewRuntime = layers;
        CurrentRoom = room.get();
        const int32_t object = TheObject();
        made.reserve(depths.size());
        const double start = CpuSeconds();
        for (int32_t depth : depths) made.push_back(room->CreateInstanceAtDepth(0, 0, depth, object));
        if (timedCreation) seconds += CpuSeconds() - start;
    }

    ~Scene()
    {
        room.reset();
        CurrentRoom = nullptr;
        NewRuntime = false;
        GC_CollectAll();
    }
};

void DestroyAll(Scene& scene, bool newestFirst)
{
    std::vector<CInstance*> order = scene.made;
    if (newestFirst) std::reverse(order.begin(), order.end());
    else std::shuffle(order.begin(), order.end(), std::mt19937(11));
    // One frame's removal, after the destroys of the frame.
    for (CInstance* instance : order) instance->flags |= InstanceFlag_Destroyed;
    scene.room->RemoveDestroyedInstances(false);
}

void ChangeActivation(Scene& scene, bool deactivate)
{
    for (CInstance* instance : scene.made) deactivate ? instance->Deactivate() : instance->Activate();
    ProcessPendingInstances();
}

// One step of every instance moving down by its own speed and setting depth = -y; the equal
// order keeps one shared depth, set anew each step all the same.
void DepthStep(Scene& scene, Order order, int32_t step)
{
    for (size_t i = 0; i < scene.made.size(); ++i) {
        CInstance* instance = scene.made[i];
        const float y = order == Equal ? 0.0f : float(step) * float(1 + i % 7) + float(i);
        instance->depth = -y - (order == Equal ? float(step % 2) : 0.0f);
        PendingList_Add(Run_DepthChangeList, instance);
    }
    DepthResort();
}

// Each step deactivates one instance drawn at random and re-activates the one of the step before.
void OneChangeAStep(Scene& scene)
{
    std::mt19937 random(13);
    CInstance* asleep = nullptr;
    for (int32_t step = 0; step < kOneAStepSteps; ++step) {
        if (asleep != nullptr) asleep->Activate();
        asleep = scene.made[random() % scene.made.size()];
        asleep->Deactivate();
        ProcessPendingInstances();
    }
}

// The seconds of `count` runs of the operation on `instances` instances made in the order: a run's
// whole time, which the calibration of the paired rounds sizes a round by (a time per step here
// made it run thousands of rooms a round).
double Run(Operation operation, Order order, bool layers, int32_t instances, int64_t count)
{
    const std::vector<int32_t> depths = DepthsOf(order, instances);
    double seconds = 0;
    for (int64_t run = 0; run < count; ++run) {
        Scene scene(layers, depths, operation == Create, seconds);
        if (operation == Create) continue;
        if (operation == Activate) ChangeActivation(scene, true);
        const double start = CpuSeconds();
        switch (operation) {
        case DestroyNewestFirst: DestroyAll(scene, true); break;
        case DestroyAnyOrder: DestroyAll(scene, false); break;
        case Deactivate: ChangeActivation(scene, true); break;
        case Activate: ChangeActivation(scene, false); break;
        case DepthEachStep:
            for (int32_t step = 1; step <= kDepthSteps; ++step) DepthStep(scene, order, step);
            break;
        case OneAStep: OneChangeAStep(scene); break;
        default: break;
        }
        seconds += CpuSeconds() - start;
    }
    return seconds;
}

// Arguments: operation, order, instances, layers (1: the newer runtime's layers).
void BM_InstanceOrder(benchmark::State& state)
{
    const auto operation = Operation(state.range(0));
    const auto order = Order(state.range(1));
    const auto instances = int32_t(state.range(2));
    const bool layers = state.range(3) != 0;
    const PairedSide distinct = [=](int64_t count) { return Run(operation, order, layers, instances, count); };
    const PairedSide shared = [=](int64_t count) { return Run(operation, Equal, layers, instances, count); };
    // Half the usual rounds: each side of a round makes its room afresh, which at 100,000
    // instances takes longer than the timed work.
    const PairedTimes times = PairedRoundsOf(state, distinct, shared, kPairedRounds / 2);
    ReportSpread(state, "of_equal_depth", RatioSpread(times.a, times.b));
    if (operation == OneAStep) {
        ReportSideTime(state, "ns_per_step", times.a, 1e9 / kOneAStepSteps);
        ReportSideTime(state, "equal_ns_per_step", times.b, 1e9 / kOneAStepSteps);
        return;
    }
    // The depth change per instance and step.
    const double perInstance = 1e9 / double(instances) / (operation == DepthEachStep ? kDepthSteps : 1);
    ReportSideTime(state, "ns_per_instance", times.a, perInstance);
    ReportSideTime(state, "equal_ns_per_instance", times.b, perInstance);
}

void Rows(benchmark::internal::Benchmark* bench)
{
    bench->ArgNames({"operation", "order", "instances", "layers"});
    for (int64_t layers : {0, 1})
        for (int64_t operation = Create; operation <= OneAStep; ++operation)
            for (int64_t order : {Rising, Falling, Random})
                for (int64_t instances : {1000, 10000, 100000}) bench->Args({operation, order, instances, layers});
}

BENCHMARK(BM_InstanceOrder)->Apply(Rows)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
