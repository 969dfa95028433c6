// A room's physics world: 1,000 dynamic boxes of 0.9 m settled for 300 frames in a 40 x 40 m room
// of four static edges, then ms per frame of the world's sub-steps with the frame's contacts
// recorded and popped (CPhysicsWorld::Simulate and PopContact) against b2World::Step plus
// ClearForces on the same scene built directly in this program, in paired rounds ("runner_ms",
// "baseline_ms" and their ratio "of_baseline"). The instance synchronisation and event dispatch
// are not in the figure: bodies here carry no instances.
// Particles: 2,000 and 10,000 particles of 0.15 m radius in the same room without the boxes, ms
// per frame (and particles a second) of the world's sub-step with its particle solver, against a
// plain loop of the same solver stages over plain arrays (the same grid, pressure and damping
// arithmetic, and the wall collisions through the same library queries).
// Particle flags: 5,000 plain particles against 5,000 of mixed behaviours (a rigid and an elastic
// group of 841 each, 200 wall particles in two touching rows making a shelf under the rigid group,
// the rest viscous), each world built afresh and stepped through its first 600 frames (ten
// seconds: piles at rest, groups landed) in windows of 30 frames, the two worlds' windows in
// alternation; "of_water" is the flagged window over the plain one (the goal: at most 2),
// "of_water_whole" the whole runs' ratio, "rigid_out_of_room" the rigid group's particles outside
// the room at the end and "rigid_below_shelf" those below the shelf's top row (both must be 0: the
// group rests on the shelf), with "rigid_mm_s" its speed at the end.
// Lost particles: 4,000 particles at a position that is not a number against 4,000 ordinary ones
// in the same room, frame after frame in paired rounds; "lost_over_plain" must stay at most 1.
// Piled particles: 10,000 and 100,000 particles made on one point against as many in a pool, one
// fresh frame each ("piled_over_spread": at most a few times; see BM_PiledParticles); the same for
// one-particle rigid groups (BM_PiledRigidGroups); the first 40 frames of 100,000 made on one
// point, each against a frame of a pool stepped along with them (BM_HeapFrames).
#include "core/memory/memory_manager.h"
#include "motion/physics/fixture_distance.h"
#include "motion/physics/particles/particle_system.h"
#include "motion/physics/physics_world.h"
#include "support/paired_counters.h"

#include <box2d/box2d.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

constexpr int kBoxes = 1000;
constexpr int kSettleFrames = 300;

void BuildWalls(b2World& world)
{
    b2BodyDef wallDefinition;
    b2Body* walls = world.CreateBody(&wallDefinition);
    const b2Vec2 corners[] = {{0, 0}, {40, 0}, {40, 40}, {0, 40}};
    for (int i = 0; i < 4; ++i) {
        b2EdgeShape edge;
        edge.SetTwoSided(corners[i], corners[(i + 1) % 4]);
        walls->CreateFixture(&edge, 0);
    }
}

void BuildRoom(b2World& world)
{
    BuildWalls(world);
    b2PolygonShape box;
    box.SetAsBox(0.45f, 0.45f);
    for (int i = 0; i < kBoxes; ++i) {
        b2BodyDef definition;
        definition.type = b2_dynamicBody;
        definition.position.Set(1.0f + float(i % 38), 39.0f - float(i / 38) * 1.2f);
        world.CreateBody(&definition)->CreateFixture(&box, 1.0f);
    }
}

// Both sides' ms per frame and the ratio of ours to the baseline's, from paired rounds.
void ReportAgainstBaseline(benchmark::State& state, const PairedTimes& times)
{
    ReportSideTime(state, "runner_ms", times.a, 1e3);
    ReportSideTime(state, "baseline_ms", times.b, 1e3);
    ReportSpread(state, "of_baseline", RatioSpread(times.a, times.b));
}

void BM_WorldStep(benchmark::State& state)
{
    CPhysicsWorld runner(0.1f, 60);
    BuildRoom(runner.Library());
    const auto runnerFrame = [&runner] {
        runner.Simulate(60);
        while (runner.PopContact() != nullptr) {
        }
    };
    b2World library(b2Vec2(0, 10));
    library.SetAutoClearForces(false);
    BuildRoom(library);
    const auto libraryFrame = [&library] {
        library.Step(1.0f / 60, 10, 10);
        library.ClearForces();
    };
    for (int i = 0; i < kSettleFrames; ++i) runnerFrame(), libraryFrame();
    ReportAgainstBaseline(state, PairedRoundsOf(state, Repeated(runnerFrame), Repeated(libraryFrame)));
}
BENCHMARK(BM_WorldStep)->Name("world-step-1000-boxes")->Iterations(1)->Unit(benchmark::kMillisecond);

constexpr float kParticleRadius = 0.15f;

// Particles on a grid one diameter apart from the room's top-left corner.
b2Vec2 ParticlePlace(int i)
{
    const float stride = 2 * kParticleRadius;
    return b2Vec2(1 + float(i % 120) * stride, 1 + float(i / 120) * stride);
}


constexpr int kMixedParticles = 5000;

PhysicsParticleGroup* MixedGroup(PhysicsParticleSystem& particles, uint32_t flags, uint32_t groupFlags, b2Vec2 at)
{
    b2PolygonShape box;
    box.SetAsBox(4.45f, 4.45f);
    PhysicsParticleGroupDef definition;
    definition.particleFlags = flags;
    definition.groupFlags = groupFlags;
    definition.position = at;
    return particles.CreateGroup(definition, box);
}

// The shelf's top row, on which the rigid group lands.
constexpr float kShelfTop = 30;

// The rigid group is the result.
const PhysicsParticleGroup* BuildMixedParticles(PhysicsParticleSystem& particles)
{
    using System = PhysicsParticleSystem;
    const PhysicsParticleGroup* rigid = MixedGroup(particles, 0, System::RigidGroup, b2Vec2(10, 20));
    MixedGroup(particles, System::Elastic, 0, b2Vec2(28, 20));
    for (int i = 0; i < 200; ++i) {
        const b2Vec2 shelf(2 + float(i % 120) * 2 * kParticleRadius, kShelfTop + float(i / 120) * 2 * kParticleRadius);
        particles.Create(System::Wall, shelf, b2Vec2(0, 0), {255, 255, 255, 255}, 0);
    }
    for (int i = 0; particles.Count() < kMixedParticles; ++i)
        particles.Create(System::Viscous, ParticlePlace(i), b2Vec2(0, 0), {255, 255, 255, 255}, 0);
    return rigid;
}

constexpr int kFlaggedFrames = 600;
constexpr int kFlaggedWindow = 30;

// The particles of the group outside the 40 x 40 m room.
int OutOfRoom(const PhysicsParticleSystem& particles, const PhysicsParticleGroup& group)
{
    int out = 0;
    for (int32_t i = group.first; i < group.last; ++i) {
        const b2Vec2 p = particles.positions[size_t(i)];
        if (!(p.x >= 0 && p.x <= 40 && p.y >= 0 && p.y <= 40)) ++out;
    }
    return out;
}

// The particles of the group whose centre lies below the shelf's top row.
int BelowShelf(const PhysicsParticleSystem& particles, const PhysicsParticleGroup& group)
{
    int below = 0;
    for (int32_t i = group.first; i < group.last; ++i) below += !(particles.positions[size_t(i)].y <= kShelfTop);
    return below;
}

void BM_FlaggedParticles(benchmark::State& state)
{
    PairedTimes times;
    int rigidOut = 0;
    int rigidBelow = 0;
    float rigidSpeed = 0;
    for (auto _ : state) {
        CPhysicsWorld water(0.1f, 60), mixed(0.1f, 60);
        for (CPhysicsWorld* world : {&water, &mixed}) {
            BuildWalls(world->Library());
            world->Particles().radius = kParticleRadius;
        }
        for (int i = 0; i < kMixedParticles; ++i)
            water.Particles().Create(0, ParticlePlace(i), b2Vec2(0, 0), {255, 255, 255, 255}, 0);
        const PhysicsParticleGroup* rigid = BuildMixedParticles(mixed.Particles());
        const auto window = [](CPhysicsWorld& world) {
            const double start = CpuSeconds();
            for (int frame = 0; frame < kFlaggedWindow; ++frame) world.Simulate(60);
            return (CpuSeconds() - start) / kFlaggedWindow;
        };
        times = {};
        for (int w = 0; w < kFlaggedFrames / kFlaggedWindow; ++w) {
            if (w % 2 == 0) {
                times.a.push_back(window(mixed));
                times.b.push_back(window(water));
            } else {
                times.b.push_back(window(water));
                times.a.push_back(window(mixed));
            }
        }
        rigidOut = OutOfRoom(mixed.Particles(), *rigid);
        rigidBelow = BelowShelf(mixed.Particles(), *rigid);
        rigidSpeed = mixed.Particles().GroupVelocity(*rigid).Length();
    }
    ReportSideTime(state, "flagged_ms", times.a, 1e3);
    ReportSideTime(state, "water_ms", times.b, 1e3);
    ReportSpread(state, "of_water", RatioSpread(times.a, times.b));
    double flagged = 0, plain = 0;
    for (size_t w = 0; w < times.a.size(); ++w) flagged += times.a[w], plain += times.b[w];
    state.counters["of_water_whole"] = flagged / plain;
    state.counters["rigid_out_of_room"] = rigidOut;
    state.counters["rigid_below_shelf"] = rigidBelow;
    state.counters["rigid_mm_s"] = 1e3 * rigidSpeed;
}
BENCHMARK(BM_FlaggedParticles)->Name("world-step-flagged-particles")->Iterations(1)->Unit(benchmark::kMillisecond);

constexpr int kLostParticles = 4000;

void BM_LostParticles(benchmark::State& state)
{
    CPhysicsWorld lost(0.1f, 60), plain(0.1f, 60);
    for (CPhysicsWorld* world : {&lost, &plain}) {
        BuildWalls(world->Library());
        world->Particles().radius = kParticleRadius;
    }
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (int i = 0; i < kLostParticles; ++i) {
        lost.Particles().Create(0, b2Vec2(nan, nan), b2Vec2(0, 0), {255, 255, 255, 255}, 0);
        plain.Particles().Create(0, ParticlePlace(i), b2Vec2(0, 0), {255, 255, 255, 255}, 0);
    }
    const PairedTimes times = PairedRoundsOf(state, Repeated([&lost] { lost.Simulate(60); }),
                                             Repeated([&plain] { plain.Simulate(60); }));
    ReportSideTime(state, "lost_ms", times.a, 1e3);
    ReportSideTime(state, "plain_ms", times.b, 1e3);
    ReportSpread(state, "lost_over_plain", RatioSpread(times.a, times.b));
}
BENCHMARK(BM_LostParticles)->Name("world-step-lost-particles")->Iterations(1)->Unit(benchmark::kMillisecond);

// Particles crowding one spot: 100,000 (and 10,000) particles made on one point against as many
// spread as a pool at rest packs them, 0.8 diameters apart (four close neighbours each), each
// world made afresh and stepped one frame, in paired rounds ("piled_over_spread"); the most
// memory the piled side's first frame adds ("piled_peak_mb", PeakAddedMb). In the second row
// every other particle of both sides is a wall particle and every fourth a barrier, so the heap's
// contacts and barrier lines count too; in the third the pool is as deep as a heap's crowd, 0.4 diameters apart (20 close neighbours each).
constexpr int kPiledParticles = 100000;
constexpr float kPoolSpacing = 0.8f * 2 * kParticleRadius;
constexpr float kDeepPoolSpacing = 0.4f * 2 * kParticleRadius;

// The most the runner's memory manager holds at once over `work`, beyond what it held before, in
// MB: its count of large blocks and pool pages, so memory earlier rows freed and the process kept
// resident counts for the row that takes it again (the resident peak read 0 for the 2,000-group
// row after the particle rows).
template <typename Work>
double PeakAddedMb(Work work)
{
    MemoryManager_ResetPeak();
    const int64_t before = MemoryManager_GetStats().largeBytes;
    work();
    return double(MemoryManager_GetStats().largeBytesPeak - before) / 1e6;
}

// A room holding `count` particles, on one point or spread, stepped one frame.
void PiledFrame(bool piled, int count, bool walls, float spacing)
{
    using System = PhysicsParticleSystem;
    CPhysicsWorld world(0.1f, 60);
    BuildWalls(world.Library());
    System& particles = world.Particles();
    particles.radius = kParticleRadius;
    const b2Vec2 middle(20, 20);
    for (int i = 0; i < count; ++i) {
        const b2Vec2 spread(2 + float(i % 300) * spacing, 2 + float(i / 300) * spacing);
        const uint32_t flags = !walls || i % 2 == 0 ? 0 : i % 4 == 1 ? System::Wall : System::Wall | System::Barrier;
        particles.Create(flags, piled ? middle : spread, b2Vec2(0, 0), {255, 255, 255, 255}, 0);
    }
    world.Simulate(60);
    benchmark::DoNotOptimize(particles.positions.data());
}

void BM_PiledParticles(benchmark::State& state)
{
    const int count = int(state.range(0));
    const bool walls = state.range(1) == 1;
    const float spacing = state.range(1) == 2 ? kDeepPoolSpacing : kPoolSpacing;
    state.counters["piled_peak_mb"] = PeakAddedMb([=] { PiledFrame(true, count, walls, spacing); });
    const PairedTimes times = PairedRoundsOf(state, Repeated([=] { PiledFrame(true, count, walls, spacing); }),
                                             Repeated([=] { PiledFrame(false, count, walls, spacing); }));
    ReportSideTime(state, "piled_ms", times.a, 1e3);
    ReportSideTime(state, "spread_ms", times.b, 1e3);
    ReportSpread(state, "piled_over_spread", RatioSpread(times.a, times.b));
}
BENCHMARK(BM_PiledParticles)
    ->Name("world-step-piled-particles")
    ->Args({10000, 0})
    ->Args({kPiledParticles, 0})
    ->Args({kPiledParticles, 1})
    ->Args({kPiledParticles, 2})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// The frames after a heap: 100,000 particles made on one point stepped through their first
// kHeapFrames frames, each frame timed against a frame of as many made in a pool and stepped along
// with them (0.8 diameters apart, or 0.4 in the second row: as close as the heap's particles
// stand once it fills the room), the two sides' frames alternated (heap first in even frames of
// even runs); kHeapRuns runs of both worlds made afresh. "frame_<k>_over_spread" is the median over
// the runs of frame k's ratio (k from 1), "worst_over_spread" the largest of them (the goal: at
// most 3 against the light pool; see bench/README.md), "heap_ms" and "spread_ms" the median frame
// of each side over all frames and runs; "heap_fastest_m_s" the fastest any of the heap's particles
// moved at a frame's end.
constexpr int kHeapFrames = 40;
constexpr int kHeapRuns = 3;

CPhysicsWorld* HeapOrPool(bool piled, int count, float spacing)
{
    auto* world = new CPhysicsWorld(0.1f, 60);
    BuildWalls(world->Library());
    PhysicsParticleSystem& particles = world->Particles();
    particles.radius = kParticleRadius;
    for (int i = 0; i < count; ++i) {
        const b2Vec2 spread(2 + float(i % 300) * spacing, 2 + float(i / 300) * spacing);
        particles.Create(0, piled ? b2Vec2(20, 20) : spread, b2Vec2(0, 0), {255, 255, 255, 255}, 0);
    }
    return world;
}

double FrameSeconds(CPhysicsWorld& world)
{
    const double start = CpuSeconds();
    world.Simulate(60);
    benchmark::DoNotOptimize(world.Particles().positions.data());
    return CpuSeconds() - start;
}

void BM_HeapFrames(benchmark::State& state)
{
    const int count = int(state.range(0));
    const float spacing = state.range(1) == 1 ? kDeepPoolSpacing : kPoolSpacing;
    std::vector<std::vector<double>> ratios(kHeapFrames);
    std::vector<double> heapSeconds, spreadSeconds;
    float fastest = 0;
    for (auto _ : state) {
        for (int run = 0; run < kHeapRuns; ++run) {
            const std::unique_ptr<CPhysicsWorld> heap(HeapOrPool(true, count, spacing)), pool(HeapOrPool(false, count, spacing));
            for (int frame = 0; frame < kHeapFrames; ++frame) {
                double a = 0, b = 0;
                if ((frame + run) % 2 == 0) {
                    a = FrameSeconds(*heap);
                    b = FrameSeconds(*pool);
                } else {
                    b = FrameSeconds(*pool);
                    a = FrameSeconds(*heap);
                }
                ratios[size_t(frame)].push_back(a / b);
                for (const b2Vec2& velocity : heap->Particles().velocities) fastest = std::max(fastest, velocity.Length());
                heapSeconds.push_back(a);
                spreadSeconds.push_back(b);
            }
        }
    }
    double worst = 0;
    for (int frame = 0; frame < kHeapFrames; ++frame) {
        const double median = SpreadOf(ratios[size_t(frame)]).median;
        state.counters["frame_" + std::to_string(frame + 1) + "_over_spread"] = median;
        worst = std::max(worst, median);
    }
    state.counters["worst_over_spread"] = worst;
    state.counters["heap_fastest_m_s"] = fastest;
    ReportSideTime(state, "heap_ms", heapSeconds, 1e3);
    ReportSideTime(state, "spread_ms", spreadSeconds, 1e3);
}
BENCHMARK(BM_HeapFrames)
    ->Name("world-step-heap-frames")
    ->Args({kPiledParticles, 0})
    ->Args({kPiledParticles, 1})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// Rigid groups crowding one spot: 2,000 and 10,000 one-particle rigid groups made on one point
// against as many spread 0.8 diameters apart, each world made afresh and stepped one frame, in
// paired rounds ("piled_over_spread"), and the most memory the piled side's first frame adds
// ("piled_peak_mb"): groups meet as the solve's bodies, each member with its
// nearest, so the piled step stays linear in the groups.
void PiledGroupsFrame(bool piled, int count)
{
    CPhysicsWorld world(0.1f, 60);
    BuildWalls(world.Library());
    PhysicsParticleSystem& particles = world.Particles();
    particles.radius = kParticleRadius;
    b2CircleShape dot;
    dot.m_radius = 0.1f * kParticleRadius;
    PhysicsParticleGroupDef definition;
    definition.groupFlags = PhysicsParticleSystem::RigidGroup;
    for (int i = 0; i < count; ++i) {
        definition.position = piled ? b2Vec2(20, 20) : b2Vec2(2 + float(i % 300) * kPoolSpacing, 2 + float(i / 300) * kPoolSpacing);
        particles.CreateGroup(definition, dot);
    }
    world.Simulate(60);
    benchmark::DoNotOptimize(particles.positions.data());
}

void BM_PiledRigidGroups(benchmark::State& state)
{
    const int count = int(state.range(0));
    state.counters["piled_peak_mb"] = PeakAddedMb([=] { PiledGroupsFrame(true, count); });
    const PairedTimes times =
        PairedRoundsOf(state, Repeated([=] { PiledGroupsFrame(true, count); }), Repeated([=] { PiledGroupsFrame(false, count); }));
    ReportSideTime(state, "piled_ms", times.a, 1e3);
    ReportSideTime(state, "spread_ms", times.b, 1e3);
    ReportSpread(state, "piled_over_spread", RatioSpread(times.a, times.b));
}
BENCHMARK(BM_PiledRigidGroups)->Name("world-step-piled-rigid-groups")->Arg(2000)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond);

class Walls : public b2QueryCallback {
public:
    bool ReportFixture(b2Fixture* fixture) override
    {
        found.push_back(fixture);
        return true;
    }
    std::vector<b2Fixture*> found;
};

// The solver's stages written out over plain arrays: the figure the runner's solver is held to.
void PlainParticleStep(b2World& world, std::vector<float>& x, std::vector<float>& y, std::vector<float>& vx,
                       std::vector<float>& vy, float dt)
{
    world.Step(dt, 10, 10);
    const size_t n = x.size();
    const float diameter = 2 * kParticleRadius;
    for (size_t i = 0; i < n; ++i) vy[i] += dt * 10;
    std::unordered_map<int64_t, std::vector<int32_t>> cells;
    const auto key = [diameter](float px, float py) {
        return (int64_t(std::floor(px / diameter)) << 32) ^ (int64_t(std::floor(py / diameter)) & 0xFFFFFFFF);
    };
    for (size_t i = 0; i < n; ++i) cells[key(x[i], y[i])].push_back(int32_t(i));
    for (size_t i = 0; i < n; ++i) {
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
                auto found = cells.find(key(x[i] + float(dx) * diameter, y[i] + float(dy) * diameter));
                if (found == cells.end()) continue;
                for (int32_t j : found->second) {
                    if (size_t(j) <= i) continue;
                    float nx = x[size_t(j)] - x[i];
                    float ny = y[size_t(j)] - y[i];
                    const float d = std::sqrt(nx * nx + ny * ny);
                    if (d >= diameter) continue;
                    if (d > 0) {
                        nx /= d;
                        ny /= d;
                    } else {
                        nx = 1;
                        ny = 0;
                    }
                    const float w = 1 - d / diameter;
                    float push = 0.5f * w * w * diameter / dt * 0.25f;
                    const float approach = (vx[size_t(j)] - vx[i]) * nx + (vy[size_t(j)] - vy[i]) * ny;
                    if (approach < 0) push += -0.5f * approach;
                    vx[i] -= push * nx;
                    vy[i] -= push * ny;
                    vx[size_t(j)] += push * nx;
                    vy[size_t(j)] += push * ny;
                }
            }
        }
    }
    Walls walls;
    for (size_t i = 0; i < n; ++i) {
        const b2Vec2 next(x[i] + dt * vx[i], y[i] + dt * vy[i]);
        b2AABB box;
        box.lowerBound = b2Min(b2Vec2(x[i], y[i]), next) - b2Vec2(kParticleRadius, kParticleRadius);
        box.upperBound = b2Max(b2Vec2(x[i], y[i]), next) + b2Vec2(kParticleRadius, kParticleRadius);
        walls.found.clear();
        world.QueryAABB(&walls, box);
        for (b2Fixture* fixture : walls.found) {
            const b2DistanceOutput output = DistanceToFixture(*fixture, 0, next);
            if (output.distance >= kParticleRadius) continue;
            b2Vec2 normal = output.pointB - output.pointA;
            if (normal.Normalize() <= 0) normal.Set(0, -1);
            const float inward = vx[i] * normal.x + vy[i] * normal.y;
            if (inward < 0) {
                vx[i] -= inward * normal.x;
                vy[i] -= inward * normal.y;
            }
            x[i] += (kParticleRadius - output.distance) * normal.x;
            y[i] += (kParticleRadius - output.distance) * normal.y;
        }
    }
    for (size_t i = 0; i < n; ++i) {
        x[i] += dt * vx[i];
        y[i] += dt * vy[i];
    }
    world.ClearForces();
}

void BM_Particles(benchmark::State& state)
{
    const int count = int(state.range(0));
    CPhysicsWorld runner(0.1f, 60);
    BuildWalls(runner.Library());
    PhysicsParticleSystem& particles = runner.Particles();
    particles.radius = kParticleRadius;
    for (int i = 0; i < count; ++i) particles.Create(0, ParticlePlace(i), b2Vec2(0, 0), {255, 255, 255, 255}, 0);
    b2World plain(b2Vec2(0, 10));
    plain.SetAutoClearForces(false);
    BuildWalls(plain);
    std::vector<float> x, y, vx(size_t(count), 0), vy(size_t(count), 0);
    for (int i = 0; i < count; ++i) {
        x.push_back(ParticlePlace(i).x);
        y.push_back(ParticlePlace(i).y);
    }
    const PairedTimes times = PairedRoundsOf(state, Repeated([&runner] { runner.Simulate(60); }),
                                             Repeated([&] { PlainParticleStep(plain, x, y, vx, vy, 1.0f / 60); }));
    ReportAgainstBaseline(state, times);
    state.counters["particles_per_s"] = count / SpreadOf(times.a).median;
}
BENCHMARK(BM_Particles)->Name("world-step-particles")->Arg(2000)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
