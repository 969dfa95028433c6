// The collision pass's cost inside the whole frame: 10,000 moving 16 x 16 boxes of two objects
// with collision events between them, against the same frame without collision events (the pass
// then has nothing to do), the same with one object standing still, a breakdown of the moving
// frame, and R-tree area queries against a scan at three room sizes (paired rounds). Fixed seeds
// throughout.
#include "core/objects/global_object.h"
#include "core/runtime/startup_settings.h"
#include "platform/system/clock.h"
#include "rooms/rooms/room.h"
#include "script/code/game_link.h"
#include "script/instances/collision_tree.h"
#include "script/instances/instance.h"
#include "script/instances/object_definition.h"
#include "script/instances/object_table.h"
#include "shell/events/event_passes.h"
#include "shell/frame/frame_driver.h"
#include "shell/frame/tick.h"
#include "shell/objects/collision_pass.h"
#include "shell/objects/object_lists.h"
#include "sprites/table/sprite_table.h"
#include "support/paired_counters.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

constexpr int kInstances = 10000;
constexpr float kSide = 5120;
constexpr double kFrameAt60 = 1000.0 / 60.0;

int64_t collisions = 0;

float Wrap(float value) { return value < 0 ? value + kSide : value >= kSide ? value - kSide : value; }

// Each instance's step length (1 to 2 px) is kept in its speed, which nothing else moves.
float NextX(const CInstance* self) { return Wrap(self->x + std::cos(self->direction * 3.1415927f / 180) * self->friction); }
float NextY(const CInstance* self) { return Wrap(self->y - std::sin(self->direction * 3.1415927f / 180) * self->friction); }

RValue* Move(KWObjectBase* self, KWObjectBase*, RValue* result, int32_t, RValue**)
{
    CInstance* instance = static_cast<CInstance*>(self);
    instance->SetPosition(NextX(instance), NextY(instance));
    return result;
}

RValue* Stand(KWObjectBase* self, KWObjectBase*, RValue* result, int32_t, RValue**)
{
    const CInstance* instance = static_cast<CInstance*>(self);
    benchmark::DoNotOptimize(NextX(instance) + NextY(instance));
    return result;
}

RValue* Count(KWObjectBase*, KWObjectBase*, RValue* result, int32_t, RValue**)
{
    ++collisions;
    return result;
}

LinkFunctionEntry codes[] = {{"vsl_Object_mover_Step_0", Move, nullptr},
                             {"vsl_Object_stander_Step_0", Stand, nullptr},
                             {"vsl_Object_counter_Collision", Count, nullptr}};

bool FillCodes(GameLink* link)
{
    link->functionTable = codes;
    link->functionCount = 3;
    return false;
}
constexpr int32_t kMoveCode = 0;
constexpr int32_t kStandCode = 1;
constexpr int32_t kCountCode = 2;

int64_t now = 0;
int64_t Now() { return now; }
void NoSleep(int64_t) {}

CSprite box;
CSprite* spriteTable[] = {&box};

int32_t AddObject(int32_t stepCode)
{
    CObjectDef* object = ObjectHash_Find(Object_Add());
    object->spriteIndex = 0;
    const uint64_t key = EventKey(EventType_Step, 0);
    object->events.Insert(key, Object_NewEvent(stepCode, object->index, key));
    return object->index;
}

void AddCollision(int32_t object, int32_t with)
{
    CObjectDef* definition = ObjectHash_Find(object);
    const uint64_t key = EventKey(EventType_Collision, uint32_t(with));
    definition->events.Insert(key, Object_NewEvent(kCountCode, object, key));
}

// The objects of the three workloads: a and b collide with each other and both move; c and d
// collide and only c moves; e and f move without collision events.
struct Objects {
    int32_t a, b, c, d, e, f;

    Objects()
    {
        GlobalObject_Create(0);
        ObjectTable_Init();
        box.frameCount = 1;
        box.width = box.height = 16;
        box.bbox = {0, 0, 15, 15};
        box.precise = false;
        Sprites.sprites = spriteTable;
        Sprites.count = 1;
        a = AddObject(kMoveCode);
        b = AddObject(kMoveCode);
        c = AddObject(kMoveCode);
        d = AddObject(kStandCode);
        e = AddObject(kMoveCode);
        f = AddObject(kMoveCode);
        for (auto [x, y] : {std::pair{a, b}, std::pair{c, d}}) {
            AddCollision(x, y);
            AddCollision(y, x);
        }
        Object_LinkHierarchy();
        ObjectLists_Rebuild();
        GameLink_SetFill(FillCodes);
        GameLink_Load();
        FrameDriver_SetClock({Now, NoSleep});
        FramePacingOn = false;
        Startup.running = true;
    }
};

const Objects& TheObjects()
{
    static Objects objects;
    return objects;
}

// A room of 10,000 instances of two objects at fixed random places, running for as long as it
// lives; entering it does to the tree what a room change does.
struct Workload {
    CRoom* room;

    Workload(int32_t first, int32_t second)
    {
        CollisionTree_Reset();
        room = new CRoom();
        room->speed = 1000000;
        CurrentRoom = room;
        std::mt19937 random(1);
        std::uniform_real_distribution<float> place(0, kSide);
        std::uniform_real_distribution<float> angle(0, 360);
        std::uniform_real_distribution<float> length(1, 2);
        for (int i = 0; i < kInstances; ++i) {
            CInstance* instance = room->CreateInstance(place(random), place(random), i % 2 ? second : first);
            instance->direction = angle(random);
            instance->friction = length(random);
        }
    }
    ~Workload()
    {
        delete room;
        CurrentRoom = nullptr;
        CollisionTree_Reset();
    }
    Workload(const Workload&) = delete;
    Workload& operator=(const Workload&) = delete;
};

// Milliseconds per whole frame, that time as a share of one core at 60 frames per second, and the
// pairs the pass handled and the collision events it ran per frame.
void Frames(benchmark::State& state, int32_t first, int32_t second)
{
    Workload workload(first, second);
    int64_t pairs = 0;
    int64_t elapsed = 0;
    collisions = 0;
    for (auto _ : state) {
        now += 1000;
        const int64_t start = MicrosecondClock();
        benchmark::DoNotOptimize(RunFrame());
        elapsed += MicrosecondClock() - start;
        pairs += CollisionPassStats.pairs;
    }
    const double frames = double(state.iterations());
    const double milliseconds = double(elapsed) / 1000.0 / frames;
    state.counters["ms_per_frame"] = milliseconds;
    state.counters["core_share_at_60"] = milliseconds / kFrameAt60;
    state.counters["pairs_per_frame"] = double(pairs) / frames;
    state.counters["events_per_frame"] = double(collisions) / frames;
}

void BM_Collide10kMoving(benchmark::State& state)
{
    Frames(state, TheObjects().a, TheObjects().b);
}
BENCHMARK(BM_Collide10kMoving)->Name("collide-10k-moving")->Unit(benchmark::kMillisecond);

void BM_Collide10kHalfMoving(benchmark::State& state)
{
    Frames(state, TheObjects().c, TheObjects().d);
}
BENCHMARK(BM_Collide10kHalfMoving)->Name("collide-10k-half-moving")->Unit(benchmark::kMillisecond);

void BM_Collide10kBaseline(benchmark::State& state)
{
    Frames(state, TheObjects().e, TheObjects().f);
}
BENCHMARK(BM_Collide10kBaseline)->Name("collide-10k-baseline-no-collision-events")->Unit(benchmark::kMillisecond);

// The moving frame's collision work taken apart: the step events that move, the tree refresh,
// one search per queued instance, and the pass itself (pair filter, tests and events) with the
// refresh already done.
void BM_MovingBreakdown(benchmark::State& state)
{
    Workload workload(TheObjects().a, TheObjects().b);
    double step = 0, refresh = 0, search = 0, pass = 0;
    for (auto _ : state) {
        int64_t t0 = MicrosecondClock();
        StepEventPass(0);
        int64_t t1 = MicrosecondClock();
        CollisionTree_FlushUpdates();
        int64_t t2 = MicrosecondClock();
        for (CInstanceLink* link = CollisionCheckList.next; link != &CollisionCheckList; link = link->next)
            benchmark::DoNotOptimize(CollisionTree->Search(CollisionTree_KeyRect(link->instance->Box()), nullptr, nullptr));
        int64_t t3 = MicrosecondClock();
        Collision_StepPass();
        int64_t t4 = MicrosecondClock();
        step += double(t1 - t0);
        refresh += double(t2 - t1);
        search += double(t3 - t2);
        pass += double(t4 - t3);
    }
    const double n = double(state.iterations()) * 1000.0;
    state.counters["step_events_ms"] = step / n;
    state.counters["tree_refresh_ms"] = refresh / n;
    state.counters["searches_ms"] = search / n;
    state.counters["pass_ms"] = pass / n;
}
BENCHMARK(BM_MovingBreakdown)->Name("collide-10k-moving-breakdown")->Unit(benchmark::kMillisecond);

bool Overlap(const RTreeRect& a, const RTreeRect& b) { return RTreeRect_Overlap(a, b); }

// Area queries of 64 x 64 at random places: the tree against a scan with the same overlap test.
void BM_TreeQuery(benchmark::State& state)
{
    const int count = int(state.range(0));
    const float side = std::sqrt(float(count) / kInstances) * kSide;
    std::mt19937 random(3);
    std::uniform_real_distribution<float> place(0, side);
    std::vector<RTreeRect> rects(static_cast<size_t>(count));
    std::vector<int> data(static_cast<size_t>(count));
    RTree<int*> tree(1024);
    for (int i = 0; i < count; ++i) {
        const float x = place(random), y = place(random);
        rects[size_t(i)] = {x, y, x + 16, y + 16};
        tree.Insert(rects[size_t(i)], &data[size_t(i)], 0);
    }
    std::vector<RTreeRect> queries(1024);
    for (RTreeRect& q : queries) {
        const float x = place(random), y = place(random);
        q = {x, y, x + 64, y + 64};
    }
    // Each side walks the same queries with a cursor of its own.
    int64_t hits = 0;
    const PairedSide treeSearches = Repeated([&, next = size_t(0)]() mutable {
        hits += tree.Search(queries[next++ % queries.size()], nullptr, nullptr);
    });
    const PairedSide scans = Repeated([&, next = size_t(0)]() mutable {
        const RTreeRect& q = queries[next++ % queries.size()];
        for (const RTreeRect& r : rects) hits += Overlap(q, r);
    });
    const PairedTimes times = PairedRoundsOf(state, treeSearches, scans);
    benchmark::DoNotOptimize(hits);
    ReportSideTime(state, "tree_ns", times.a, 1e9);
    ReportSideTime(state, "scan_ns", times.b, 1e9);
    ReportSpread(state, "scan_over_tree", RatioSpread(times.b, times.a));
}
BENCHMARK(BM_TreeQuery)->Name("tree-query")->Arg(1000)->Arg(10000)->Arg(100000)->Iterations(1)->Unit(benchmark::kMicrosecond);

}  // namespace
