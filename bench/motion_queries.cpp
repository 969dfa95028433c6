// The game module's motion and collision queries in a 5,120 x 5,120 room of 10,000 instances of
// 16 x 16 boxes, half solid walls and half movers (fixed seed): ns per call of each builtin
// against a brute-force scan of the same 10,000 boxes in this program (paired rounds), and one
// step in which every instance calls place_meeting once, as a share of a 16.7 ms frame.
#include "core/builtins/builtin_function_table.h"
#include "core/objects/global_object.h"
#include "platform/system/clock.h"
#include "support/paired_counters.h"
#include "rooms/rooms/room.h"
#include "script/instances/collision_tree.h"
#include "script/instances/instance.h"
#include "script/instances/object_definition.h"
#include "script/instances/object_table.h"
#include "shell/game_builtins/game_builtins.h"
#include "shell/objects/object_lists.h"
#include "sprites/table/sprite_table.h"
#include "stdlib/containers/ds_list.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace {

// Everything here runs on one World, built on first use and shared by the benchmarks. Instances
// alternate between wall and mover, 5,000 of each: the movers act as self in the paired queries,
// the walls are what is searched for, and the scans walk the walls alone. Compare hands a builtin
// and its scan the same movers and points. As the room and the result list outlive each benchmark,
// a call that changes them has to undo it before the next.
constexpr int kInstances = 10000;
constexpr float kSide = 5120;
constexpr double kFrameAt60 = 1000.0 / 60.0;

// The sprite table keeps a pointer to this array, so both have static storage; the World
// constructor fills in the sprite's fields.
CSprite box;
CSprite* spriteTable[] = {&box};

RValue R(double value) { return RValue_Real(value); }

// The room, its walls' boxes for the scans, and its movers as callers.
struct World {
    // Object indices, not instances: they are passed to the builtins as the object to look for.
    int32_t wall, mover;
    CRoom room;
    // Copies taken at creation. They match the room only as long as no benchmark moves a wall.
    std::vector<SpriteBox> wallBoxes;
    std::vector<CInstance*> walls, movers;
    int32_t list;

    World()
    {
        GlobalObject_Create(0);
        ObjectTable_Init();
        box.frameCount = 1;
        box.width = box.height = 16;
        // Pixels 0 to 15, which is the full 16-pixel width and height.
        box.bbox = {0, 0, 15, 15};
        box.precise = false;
        Sprites.sprites = spriteTable;
        Sprites.count = 1;
        wall = AddObject(true);
        mover = AddObject(false);
        Object_LinkHierarchy();
        ObjectLists_Rebuild();
        GameBuiltins_Register();
        CollisionTree_Reset();
        // The global points at a member, so the World must stay at one address; the static in
        // TheWorld sees to that.
        CurrentRoom = &room;
        std::mt19937 random(1);
        std::uniform_real_distribution<float> place(0, kSide);
        for (int i = 0; i < kInstances; ++i) {
            const bool isWall = i % 2 == 0;
            CInstance* instance = room.CreateInstance(place(random), place(random), isWall ? wall : mover);
            // The box has to be computed before the line that copies it into wallBoxes.
            instance->ComputeBoundingBox(true);
            (isWall ? walls : movers).push_back(instance);
            if (isWall) wallBoxes.push_back(instance->Box());
        }
        // Done once after the last instance is made, so that this work stays out of the timed
        // calls.
        CollisionTree_FlushUpdates();
        list = DsList_Create();
    }

    static int32_t AddObject(bool solid)
    {
        CObjectDef* object = ObjectHash_Find(Object_Add());
        object->spriteIndex = 0;
        if (solid) object->flags |= ObjectFlag_Solid;
        return object->index;
    }
};

World& TheWorld()
{
    // Constructed by whichever benchmark asks first, then reused with the same layout.
    static World world;
    return world;
}

// Looks the builtin up by name once, so that the timed loops call through the pointer without the
// lookup.
BuiltinFn Builtin(const char* name)
{
    TheWorld();  // registers the builtins
    const char* entryName;
    BuiltinFn function = nullptr;
    int32_t count;
    Function_GetEntry(Builtin_FindIndex(name), &entryName, &function, &count);
    return function;
}

bool Overlaps(const SpriteBox& a, float left, float top, float right, float bottom)
{
    // Edges count as overlap: a box ending at 15 meets one starting at 15. Position queries rely
    // on this, since they pass a rectangle of no width or height.
    return !(a.left > right || left > a.right || a.top > bottom || top > a.bottom);
}

struct Point {
    float x, y;
};

// The builtin against the scan at the same random points, one call of either a point, in paired
// rounds.
template <typename Query, typename Scan>
void Compare(benchmark::State& state, Query query, Scan scan)
{
    World& world = TheWorld();
    std::mt19937 random(7);
    std::uniform_real_distribution<float> place(0, kSide);
    std::vector<Point> points(1024);
    for (Point& p : points) p = {place(random), place(random)};
    // Each side walks the same points and movers with a cursor of its own.
    const auto atEachPoint = [&](auto call) {
        // The cursor is captured by value, so the query and the scan each start at 0 and meet the
        // same sequence. With 5,000 movers and 1,024 points, call 1,024 pairs mover 1,024 with
        // point 0, and a pair comes back only after 640,000 calls.
        return Repeated([&world, &points, call, next = size_t(0)]() mutable {
            call(world.movers[next % world.movers.size()], points[next % points.size()]);
            ++next;
        });
    };
    const PairedTimes times = PairedRoundsOf(state, atEachPoint(query), atEachPoint(scan));
    ReportSideTime(state, "query_ns", times.a, 1e9);
    ReportSideTime(state, "scan_ns", times.b, 1e9);
    // The scan's time is on top, so a value above 1 means the builtin is faster.
    ReportSpread(state, "scan_over_query", RatioSpread(times.b, times.a));
}

// Calls the builtin with self as compiled code does.
template <size_t N>
void Call(BuiltinFn function, CInstance* self, RValue (&&args)[N])
{
    // N is deduced from the braced list at the call, and that temporary array lives until the call
    // returns.
    RValue result{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined};
    function(result, self, nullptr, int(N), args);
    benchmark::DoNotOptimize(result);
}

// The scan of the walls' boxes against a rectangle; the hit count keeps it from being dropped.
void ScanRectangle(float left, float top, float right, float bottom)
{
    int hits = 0;
    // Adds each test's result without stopping at a hit, so a scan costs all 5,000 tests wherever
    // the point lies.
    for (const SpriteBox& b : TheWorld().wallBoxes) hits += Overlaps(b, left, top, right, bottom);
    benchmark::DoNotOptimize(hits);
}

void ScanAt(const CInstance* self, Point p)
{
    // Keeps the size of the mover's own box and puts its top left corner at the point: a box from
    // 100 to 115 tested at 300 covers 300 to 315.
    const SpriteBox own = self->Box();
    ScanRectangle(p.x, p.y, p.x + (own.right - own.left), p.y + (own.bottom - own.top));
}

void BM_PlaceMeeting(benchmark::State& state)
{
    const BuiltinFn f = Builtin("place_meeting");
    const double wall = TheWorld().wall;
    Compare(state, [&](CInstance* self, Point p) { Call(f, self, {R(p.x), R(p.y), R(wall)}); }, ScanAt);
}
BENCHMARK(BM_PlaceMeeting)->Name("place_meeting")->Iterations(1);

void BM_InstancePlace(benchmark::State& state)
{
    const BuiltinFn f = Builtin("instance_place");
    const double wall = TheWorld().wall;
    Compare(state, [&](CInstance* self, Point p) { Call(f, self, {R(p.x), R(p.y), R(wall)}); }, ScanAt);
}
BENCHMARK(BM_InstancePlace)->Name("instance_place")->Iterations(1);

void BM_CollisionRectangle(benchmark::State& state)
{
    const BuiltinFn f = Builtin("collision_rectangle");
    const double wall = TheWorld().wall;
    Compare(
        state,
        [&](CInstance* self, Point p) {
            Call(f, self, {R(p.x), R(p.y), R(p.x + 32), R(p.y + 32), R(wall), R(0), R(0)});
        },
        [](CInstance*, Point p) { ScanRectangle(p.x, p.y, p.x + 32, p.y + 32); });
}
BENCHMARK(BM_CollisionRectangle)->Name("collision_rectangle")->Iterations(1);

// The scan clips the segment against every box (slab test).
bool SegmentMeets(const SpriteBox& b, Point a, Point e)
{
    // t0 to t1 is the part of the segment still inside every slab seen so far. From (0,0) to
    // (64,48) against a box of x 16 to 31 and y 0 to 15, x leaves 0.25 to 0.48 and y cuts that to
    // 0.25 to 0.31, a hit. With y 32 to 47, t0 becomes 0.67, past t1, a miss.
    float t0 = 0, t1 = 1;
    const float d[2] = {e.x - a.x, e.y - a.y}, s[2] = {a.x, a.y};
    const float low[2] = {b.left, b.top}, high[2] = {b.right, b.bottom};
    for (int axis = 0; axis < 2; ++axis) {
        // A segment parallel to this slab cannot be divided by its zero length: it is either
        // outside for good or unconstrained on this axis.
        if (d[axis] == 0) {
            if (s[axis] < low[axis] || s[axis] > high[axis]) return false;
            continue;
        }
        float u = (low[axis] - s[axis]) / d[axis], v = (high[axis] - s[axis]) / d[axis];
        // A segment running towards lower coordinates reaches the high edge first.
        if (u > v) std::swap(u, v);
        t0 = std::max(t0, u);
        t1 = std::min(t1, v);
        // Equality passes, so a segment that only touches a corner still counts.
        if (t0 > t1) return false;
    }
    return true;
}

void BM_CollisionLine(benchmark::State& state)
{
    const BuiltinFn f = Builtin("collision_line");
    const double wall = TheWorld().wall;
    Compare(
        state,
        [&](CInstance* self, Point p) {
            Call(f, self, {R(p.x), R(p.y), R(p.x + 64), R(p.y + 48), R(wall), R(0), R(0)});
        },
        [](CInstance*, Point p) {
            int hits = 0;
            for (const SpriteBox& b : TheWorld().wallBoxes) hits += SegmentMeets(b, p, {p.x + 64, p.y + 48});
            benchmark::DoNotOptimize(hits);
        });
}
BENCHMARK(BM_CollisionLine)->Name("collision_line")->Iterations(1);

void BM_CollisionCircleList(benchmark::State& state)
{
    const BuiltinFn f = Builtin("collision_circle_list");
    World& world = TheWorld();
    Compare(
        state,
        [&](CInstance* self, Point p) {
            Call(f, self, {R(p.x), R(p.y), R(48), R(world.wall), R(0), R(0), R(world.list), R(1)});
            // Empties the shared list after each call, so that hits do not pile up from one call
            // to the next; the clearing is part of the query's side.
            DsList_FromIndex(world.list)->Clear();
        },
        [](CInstance*, Point p) {
            std::vector<std::pair<float, const SpriteBox*>> found;
            for (const SpriteBox& b : TheWorld().wallBoxes) {
                // The clamp finds the box's nearest point to the centre; a centre inside the box
                // gives 0 on both axes.
                const float dx = std::clamp(p.x, b.left, b.right) - p.x, dy = std::clamp(p.y, b.top, b.bottom) - p.y;
                // Compares squares and needs no root: offsets of 30 and 40 give 2,500, over 2,304,
                // so that box is out.
                if (dx * dx + dy * dy <= 48 * 48) found.push_back({dx * dx + dy * dy, &b});
            }
            // Pairs order by squared distance first, and by address on a tie, which is the order
            // in wallBoxes.
            std::stable_sort(found.begin(), found.end());
            benchmark::DoNotOptimize(found.size());
        });
}
BENCHMARK(BM_CollisionCircleList)->Name("collision_circle_list_ordered")->Iterations(1);

void BM_PositionMeeting(benchmark::State& state)
{
    const BuiltinFn f = Builtin("position_meeting");
    const double wall = TheWorld().wall;
    Compare(
        state, [&](CInstance* self, Point p) { Call(f, self, {R(p.x), R(p.y), R(wall)}); },
        [](CInstance*, Point p) { ScanRectangle(p.x, p.y, p.x, p.y); });
}
BENCHMARK(BM_PositionMeeting)->Name("position_meeting")->Iterations(1);

void BM_InstanceNearest(benchmark::State& state)
{
    const BuiltinFn f = Builtin("instance_nearest");
    const double wall = TheWorld().wall;
    Compare(
        state, [&](CInstance* self, Point p) { Call(f, self, {R(p.x), R(p.y), R(wall)}); },
        [](CInstance*, Point p) {
            // Measures to each wall's x and y, not to its box, and keeps the square, as the
            // smallest square belongs to the smallest distance.
            float best = std::numeric_limits<float>::max();
            for (const CInstance* w : TheWorld().walls) {
                const float dx = w->x - p.x, dy = w->y - p.y;
                best = std::min(best, dx * dx + dy * dy);
            }
            benchmark::DoNotOptimize(best);
        });
}
BENCHMARK(BM_InstanceNearest)->Name("instance_nearest")->Iterations(1);

// A contact move of up to 8 pixels, the mover put back after each call; the scan makes the same
// 8 place tests by brute force.
void BM_MoveContactSolid(benchmark::State& state)
{
    const BuiltinFn f = Builtin("move_contact_solid");
    Compare(
        state,
        [&](CInstance* self, Point) {
            // Without the saved position the movers would creep along with every call, and both
            // sides would then test other places.
            const float x = self->x, y = self->y;
            Call(f, self, {R(0), R(8)});
            self->SetPosition(x, y);
        },
        [](CInstance* self, Point) {
            // Runs all eight tests even after a hit, so the scan's cost does not depend on where
            // the walls are.
            for (int step = 1; step <= 8; ++step) ScanAt(self, {self->x + float(step), self->y});
        });
}
BENCHMARK(BM_MoveContactSolid)->Name("move_contact_solid_8px")->Iterations(1);

// Every instance calls place_meeting once, one pixel to its right.
void BM_StepOfPlaceMeetings(benchmark::State& state)
{
    World& world = TheWorld();
    const BuiltinFn f = Builtin("place_meeting");
    int64_t elapsed = 0;
    for (auto _ : state) {
        const int64_t start = MicrosecondClock();
        // Nothing is moved, so each iteration repeats the same 10,000 calls. The walls ask about
        // their own object too.
        for (CInstance* self : world.movers) Call(f, self, {R(self->x + 1), R(self->y), R(world.wall)});
        for (CInstance* self : world.walls) Call(f, self, {R(self->x + 1), R(self->y), R(world.wall)});
        elapsed += MicrosecondClock() - start;
    }
    const double milliseconds = double(elapsed) / 1000.0 / double(state.iterations());
    // The mean over the iterations; 5 ms a step, for instance, gives a frame share of 0.3.
    state.counters["ms_per_step"] = milliseconds;
    state.counters["frame_share_at_60"] = milliseconds / kFrameAt60;
}
// No fixed iteration count here, unlike the paired benchmarks: the library picks it, which is why
// the elapsed time is divided by it.
BENCHMARK(BM_StepOfPlaceMeetings)->Name("step-10k-place_meeting")->Unit(benchmark::kMillisecond);

}  // namespace
