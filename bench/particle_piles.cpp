// Piles of rigid particle groups in a room's physics world (scale 0.1, 60 steps a second, gravity
// 10 m/s² down), particles of 0.5 m radius: 10, 30, 100 and 200 groups of 5 x 5 particles made in
// rows of four and three (each of three over the gaps of the row below, 0.25 m between rows) in a
// box 22 m wide, and let fall. Over 2,400 frames: "deepest" is the deepest any member of one group
// lies inside a member of another at the end, in diameters (the goal: at most 0.1 at 100 groups),
// "deepest_after_600" the deepest at any frame from 600 on (a frame in 30), and "rest_frame" the
// frame from which no member moves faster than 0.1 m/s (the goal: at most 600 at 100 groups).
// The step: the 200-group pile after 900 frames against as many water particles settled in the
// same box, frame after frame in paired rounds; "of_water" is the pile's time over the water's.
#include "motion/physics/particles/particle_system.h"
#include "motion/physics/physics_world.h"
#include "support/paired_counters.h"

#include <box2d/box2d.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace {

constexpr float kPileRadius = 0.5f;
constexpr int kGroupSide = 5;  // particles; odd, so the grid centres on the shape
constexpr int kPerRow = 4;
constexpr float kRowGap = 0.25f;
constexpr float kFloor = 0;       // the floor's top; up is -y
constexpr float kHalfWidth = 11;  // of the box's inside
constexpr int kPileFrames = 2400;
constexpr float kRestSpeed = 0.1f;

void BuildBox(CPhysicsWorld& world)
{
    world.SetGravity(0, 10);
    world.Particles().radius = kPileRadius;
    b2BodyDef definition;
    b2Body* box = world.Library().CreateBody(&definition);
    b2PolygonShape side;
    side.SetAsBox(kHalfWidth + 2, 1, b2Vec2(0, kFloor + 1), 0);
    box->CreateFixture(&side, 0);
    for (float x : {-kHalfWidth - 1, kHalfWidth + 1}) {
        side.SetAsBox(1, 200, b2Vec2(x, kFloor - 199), 0);
        box->CreateFixture(&side, 0);
    }
}

std::vector<const PhysicsParticleGroup*> BuildPile(CPhysicsWorld& world, int count)
{
    const float diameter = 2 * kPileRadius;
    const float side = diameter * kGroupSide;
    b2PolygonShape shape;
    shape.SetAsBox(0.49f * side, 0.49f * side);
    std::vector<const PhysicsParticleGroup*> groups;
    const float gap = (2 * kHalfWidth - kPerRow * side) / kPerRow;
    for (int row = 0; int(groups.size()) < count; ++row) {
        // Odd rows hold one group fewer, each over the gap between two of the row below.
        const int inRow = row % 2 == 0 ? kPerRow : kPerRow - 1;
        for (int k = 0; k < inRow && int(groups.size()) < count; ++k) {
            PhysicsParticleGroupDef definition;
            definition.groupFlags = PhysicsParticleSystem::RigidGroup;
            const float left = -kHalfWidth + 0.5f * gap + float(k) * (side + gap) + (row % 2 == 0 ? 0 : 0.5f * (side + gap));
            definition.position = b2Vec2(left + 0.5f * side, kFloor - 0.5f * side - float(row) * (side + kRowGap) - kRowGap);
            groups.push_back(world.Particles().CreateGroup(definition, shape));
        }
    }
    return groups;
}

// The deepest any particle lies inside a particle of another group, in diameters.
float DeepestAcrossGroups(const PhysicsParticleSystem& system, const std::vector<const PhysicsParticleGroup*>& groups)
{
    const float diameter = 2 * system.radius;
    std::vector<int32_t> groupOf(size_t(system.Count()), -1);
    for (size_t g = 0; g < groups.size(); ++g)
        for (int32_t i = groups[g]->first; i < groups[g]->last; ++i) groupOf[size_t(i)] = int32_t(g);
    const auto key = [diameter](int64_t x, int64_t y) { return (x << 32) ^ (y & 0xFFFFFFFF); };
    std::unordered_map<int64_t, std::vector<int32_t>> cells;
    for (int32_t i = 0; i < system.Count(); ++i) {
        const b2Vec2 p = system.positions[size_t(i)];
        cells[key(int64_t(std::floor(p.x / diameter)), int64_t(std::floor(p.y / diameter)))].push_back(i);
    }
    float deepest = 0;
    for (int32_t i = 0; i < system.Count(); ++i) {
        const b2Vec2 p = system.positions[size_t(i)];
        const int64_t x = int64_t(std::floor(p.x / diameter)), y = int64_t(std::floor(p.y / diameter));
        for (int64_t dy = -1; dy <= 1; ++dy) {
            for (int64_t dx = -1; dx <= 1; ++dx) {
                auto found = cells.find(key(x + dx, y + dy));
                if (found == cells.end()) continue;
                for (int32_t j : found->second)
                    if (groupOf[size_t(j)] != groupOf[size_t(i)])
                        deepest = std::max(deepest, 1 - (system.positions[size_t(j)] - p).Length() / diameter);
            }
        }
    }
    return deepest;
}

float FastestParticle(const PhysicsParticleSystem& system)
{
    float fastest = 0;
    for (const b2Vec2& v : system.velocities) fastest = std::max(fastest, v.Length());
    return fastest;
}

void BM_RigidPile(benchmark::State& state)
{
    const int count = int(state.range(0));
    float deepest = 0, deepestLate = 0;
    int restFrame = 0;
    for (auto _ : state) {
        CPhysicsWorld world(0.1f, 60);
        BuildBox(world);
        const std::vector<const PhysicsParticleGroup*> groups = BuildPile(world, count);
        deepestLate = 0;
        restFrame = 0;
        for (int frame = 1; frame <= kPileFrames; ++frame) {
            world.Simulate(60);
            if (FastestParticle(world.Particles()) >= kRestSpeed) restFrame = frame;
            if (frame >= 600 && frame % 30 == 0) deepestLate = std::max(deepestLate, DeepestAcrossGroups(world.Particles(), groups));
        }
        deepest = DeepestAcrossGroups(world.Particles(), groups);
    }
    state.counters["deepest"] = deepest;
    state.counters["deepest_after_600"] = deepestLate;
    state.counters["rest_frame"] = restFrame;
}
BENCHMARK(BM_RigidPile)->Name("rigid-pile")->Arg(10)->Arg(30)->Arg(100)->Arg(200)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_RigidPileStep(benchmark::State& state)
{
    constexpr int kGroups = 200;
    CPhysicsWorld pile(0.1f, 60), water(0.1f, 60);
    BuildBox(pile);
    BuildBox(water);
    BuildPile(pile, kGroups);
    const int particles = pile.Particles().Count();
    const float diameter = 2 * kPileRadius;
    const int columns = int(2 * kHalfWidth / diameter) - 1;
    for (int i = 0; i < particles; ++i)
        water.Particles().Create(0, b2Vec2(-kHalfWidth + diameter * float(1 + i % columns), kFloor - diameter * float(1 + i / columns)),
                                 b2Vec2(0, 0), {255, 255, 255, 255}, 0);
    for (int frame = 0; frame < 900; ++frame) pile.Simulate(60), water.Simulate(60);
    const PairedTimes times = PairedRoundsOf(state, Repeated([&pile] { pile.Simulate(60); }), Repeated([&water] { water.Simulate(60); }));
    ReportSideTime(state, "pile_ms", times.a, 1e3);
    ReportSideTime(state, "water_ms", times.b, 1e3);
    ReportSpread(state, "of_water", RatioSpread(times.a, times.b));
}
BENCHMARK(BM_RigidPileStep)->Name("rigid-pile-step")->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
