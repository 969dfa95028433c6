// A room's physics world: 1,000 dynamic boxes of 0.9 m settled for 300 frames in a 40 x 40 m room
// of four static edges, then ms per frame of the world's sub-steps with the frame's contacts
// recorded and popped (CPhysicsWorld::Simulate and PopContact) against b2World::Step plus
// ClearForces on the same scene built directly in this program. The instance synchronisation and
// event dispatch are not in the figure: bodies here carry no instances.
#include "motion/physics/physics_world.h"

#include <box2d/box2d.h>
#include <benchmark/benchmark.h>

namespace {

constexpr int kBoxes = 1000;
constexpr int kSettleFrames = 300;

void BuildRoom(b2World& world)
{
    b2BodyDef wallDefinition;
    b2Body* walls = world.CreateBody(&wallDefinition);
    const b2Vec2 corners[] = {{0, 0}, {40, 0}, {40, 40}, {0, 40}};
    for (int i = 0; i < 4; ++i) {
        b2EdgeShape edge;
        edge.SetTwoSided(corners[i], corners[(i + 1) % 4]);
        walls->CreateFixture(&edge, 0);
    }
    b2PolygonShape box;
    box.SetAsBox(0.45f, 0.45f);
    for (int i = 0; i < kBoxes; ++i) {
        b2BodyDef definition;
        definition.type = b2_dynamicBody;
        definition.position.Set(1.0f + float(i % 38), 39.0f - float(i / 38) * 1.2f);
        world.CreateBody(&definition)->CreateFixture(&box, 1.0f);
    }
}

void BM_RunnerWorldStep(benchmark::State& state)
{
    CPhysicsWorld world(0.1f, 60);
    BuildRoom(world.Library());
    auto frame = [&world] {
        world.Simulate(60);
        while (world.PopContact() != nullptr) {
        }
    };
    for (int i = 0; i < kSettleFrames; ++i) frame();
    for (auto _ : state) frame();
}
BENCHMARK(BM_RunnerWorldStep)->Name("world-step-1000-boxes")->Unit(benchmark::kMillisecond);

void BM_DirectLibraryStep(benchmark::State& state)
{
    b2World world(b2Vec2(0, 10));
    world.SetAutoClearForces(false);
    BuildRoom(world);
    auto frame = [&world] {
        world.Step(1.0f / 60, 10, 10);
        world.ClearForces();
    };
    for (int i = 0; i < kSettleFrames; ++i) frame();
    for (auto _ : state) frame();
}
BENCHMARK(BM_DirectLibraryStep)->Name("baseline-b2World-step-1000-boxes")->Unit(benchmark::kMillisecond);

}  // namespace
