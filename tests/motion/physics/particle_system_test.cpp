// The particle system's bookkeeping: zombies leave at the end of a step with the order kept and
// group ranges following, joined groups become one range whichever lies first, lost particles
// meet nothing, a group's grid is laid only where it can be, and a heap on one point spreads.
#include "motion/physics/particles/particle_system.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

class ParticleSystem : public ::testing::Test {
protected:
    ParticleSystem() : world(b2Vec2(0, 0)) { system.radius = 0.5f; }

    // A row of particles, each tagged with its creation number.
    PhysicsParticleGroup* Row(float y, int32_t count)
    {
        b2PolygonShape box;
        // Grid points 0 .. count - 1 along x, one diameter apart.
        box.SetAsBox(float(count) * 0.5f - 0.25f, 0.4f, b2Vec2(float(count) * 0.5f - 0.5f, 0), 0);
        PhysicsParticleGroupDef definition;
        definition.position.Set(0, y);
        PhysicsParticleGroup* group = system.CreateGroup(definition, box);
        for (int32_t i = group->first; i < group->last; ++i) system.userData[size_t(i)] = next++;
        return group;
    }

    b2World world;
    PhysicsParticleSystem system;
    int32_t next = 0;
};

TEST_F(ParticleSystem, ZombiesLeaveAtTheStepsEndAndGroupsFollow)
{
    PhysicsParticleGroup* first = Row(0, 4);
    PhysicsParticleGroup* second = Row(10, 3);
    ASSERT_EQ(first->last - first->first, 4);
    ASSERT_EQ(second->first, 4);
    system.flags[1] |= PhysicsParticleSystem::Zombie;
    system.flags[2] |= PhysicsParticleSystem::Zombie;
    EXPECT_EQ(system.Count(), 7);
    system.Step(world, 1.0f / 60);
    EXPECT_EQ(system.Count(), 5);
    EXPECT_EQ(system.userData, (std::vector<int32_t>{0, 3, 4, 5, 6}));
    EXPECT_EQ(first->first, 0);
    EXPECT_EQ(first->last, 2);
    EXPECT_EQ(second->first, 2);
    EXPECT_EQ(second->last, 5);
}

TEST_F(ParticleSystem, JoiningMakesOneRangeWhicheverGroupLiesFirst)
{
    PhysicsParticleGroup* early = Row(0, 2);
    PhysicsParticleGroup* middle = Row(10, 3);
    PhysicsParticleGroup* late = Row(20, 2);
    system.JoinGroups(late, early);
    EXPECT_EQ(middle->first, 0) << "the group between moved down";
    EXPECT_EQ(late->first, 3);
    EXPECT_EQ(late->last, 7);
    EXPECT_EQ(system.userData, (std::vector<int32_t>{2, 3, 4, 5, 6, 0, 1}));
    system.JoinGroups(middle, late);
    EXPECT_EQ(middle->first, 0);
    EXPECT_EQ(middle->last, 7);
}

TEST_F(ParticleSystem, AFullSystemMakesNoMoreParticles)
{
    system.maxCount = 2;
    EXPECT_EQ(system.Create(0, b2Vec2(0, 0), b2Vec2(0, 0), {}, 0), 0);
    EXPECT_EQ(system.Create(0, b2Vec2(1, 0), b2Vec2(0, 0), {}, 0), 1);
    EXPECT_EQ(system.Create(0, b2Vec2(2, 0), b2Vec2(0, 0), {}, 0), -1);
}

TEST_F(ParticleSystem, LostAndFarParticlesMeetNothing)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    system.Create(0, b2Vec2(0, 0), b2Vec2(0, 0), {}, 0);
    system.Create(0, b2Vec2(0.6f, 0), b2Vec2(0, 0), {}, 0);
    for (b2Vec2 at : {b2Vec2(nan, nan), b2Vec2(nan, 0), b2Vec2(0.3f, infinity), b2Vec2(1e30f, 1e30f), b2Vec2(1e30f, 1e30f)})
        system.Create(0, at, b2Vec2(0, 0), {}, 0);
    const int32_t racing = system.Create(0, b2Vec2(0.3f, 0.2f), b2Vec2(nan, 0), {}, 0);
    system.Step(world, 1.0f / 60);
    for (int32_t i : {0, 1}) {
        EXPECT_TRUE(system.positions[size_t(i)].IsValid()) << i;
        EXPECT_TRUE(system.velocities[size_t(i)].IsValid()) << i;
    }
    EXPECT_LT(system.velocities[0].x, 0) << "the two finite neighbours still push apart";
    EXPECT_GT(system.velocities[1].x, 0);
    EXPECT_EQ(system.positions[5], b2Vec2(1e30f, 1e30f)) << "the far pair meets neither each other nor anyone";
    EXPECT_EQ(system.velocities[5], b2Vec2(0, 0));
    EXPECT_TRUE(system.Lost(racing));
}

TEST_F(ParticleSystem, ALostParticleJoinedIntoARigidGroupLeavesTheRestWhole)
{
    PhysicsParticleGroup* rigid = Row(0, 5);
    system.SetGroupFlags(*rigid, PhysicsParticleSystem::RigidGroup);
    PhysicsParticleGroupDef definition;
    definition.position.Set(0, 5);
    b2CircleShape dot;
    dot.m_radius = 0.1f;
    PhysicsParticleGroup* one = system.CreateGroup(definition, dot);
    ASSERT_NE(one, nullptr);
    ASSERT_EQ(one->last - one->first, 1);
    system.positions[size_t(one->first)].x = std::numeric_limits<float>::quiet_NaN();
    system.JoinGroups(rigid, one);
    for (int32_t i = rigid->first; i < rigid->last; ++i) system.velocities[size_t(i)] = b2Vec2(1, 0);
    for (int step = 0; step < 10; ++step) system.Step(world, 1.0f / 60);
    ASSERT_EQ(rigid->last - rigid->first, 6);
    for (int32_t i = rigid->first; i < rigid->last - 1; ++i) {
        EXPECT_TRUE(system.positions[size_t(i)].IsValid()) << i;
        EXPECT_NEAR(system.positions[size_t(i)].x, float(i - rigid->first) + 10.0f / 60, 1e-4f) << i;
    }
    EXPECT_TRUE(system.Lost(rigid->last - 1));
    EXPECT_TRUE(system.GroupCentre(*rigid).IsValid());
    EXPECT_NEAR(system.GroupVelocity(*rigid).x, 1, 1e-5f);
}

TEST_F(ParticleSystem, AGroupGridIsLaidOnlyWhereItCanBe)
{
    b2PolygonShape small;
    small.SetAsBox(2, 2);
    b2PolygonShape huge;
    huge.SetAsBox(1e4f, 1e4f);
    // Floats near 1e8 step by 8, past a stride of 2, on a grid of only 1e8 points.
    b2PolygonShape thin;
    thin.SetAsBox(1e8f, 0.5f);
    b2CircleShape round;
    round.m_radius = 2;
    struct Case {
        float radius;
        const b2Shape* shape;
        int64_t size;  // -1: refused
    };
    const Case cases[] = {{0, &small, -1},        {-1, &small, -1},    {std::nanf(""), &small, -1}, {INFINITY, &small, -1},
                          {0.5f, &small, 25},     {1e-3f, &huge, -1},  {1, &thin, -1},              {64, &thin, 1562500},
                          {0.5f, &round, 11},     {1e30f, &small, 0},  {4, &thin, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "radius " << c.radius);
        system.radius = c.radius;
        EXPECT_EQ(system.GroupSize(*c.shape), c.size);
        if (c.size <= 0) {
            EXPECT_EQ(system.CreateGroup(PhysicsParticleGroupDef{}, *c.shape), nullptr);
            EXPECT_EQ(system.Count(), 0);
        }
    }
    system.radius = 0.5f;
    PhysicsParticleGroup* group = system.CreateGroup(PhysicsParticleGroupDef{}, small);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->last - group->first, 25) << "-2 to 2 m both ways at 1 m, the edges included";
    group = system.CreateGroup(PhysicsParticleGroupDef{}, round);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->last - group->first, 11) << "a circle's box has no skin, so its grid stops below the far sides";
}

// A shape past the room left is refused whole, counted row by row without laying a point, so a
// shape of millions of rows answers at once and takes no memory.
TEST_F(ParticleSystem, AGroupPastTheRoomLeftIsRefusedWhole)
{
    b2PolygonShape box;
    box.SetAsBox(2, 2);
    system.radius = 0.5f;
    system.maxCount = 30;
    ASSERT_NE(system.CreateGroup(PhysicsParticleGroupDef{}, box), nullptr);
    EXPECT_EQ(system.Room(), 5);
    EXPECT_EQ(system.GroupSize(box), -1);
    EXPECT_EQ(system.CreateGroup(PhysicsParticleGroupDef{}, box), nullptr);
    EXPECT_EQ(system.Count(), 25) << "no part of the refused group is made";
    system.maxCount = 0;
    const size_t held = system.positions.capacity();
    b2PolygonShape vast;
    vast.SetAsBox(3e3f, 3e3f);
    EXPECT_EQ(system.GroupSize(vast), -1) << "36 million particles pass the runner's limit";
    EXPECT_EQ(system.CreateGroup(PhysicsParticleGroupDef{}, vast), nullptr);
    EXPECT_EQ(system.positions.capacity(), held);
    system.maxCount = PhysicsParticleSystem::kMostParticles * 2;
    EXPECT_EQ(system.Room(), PhysicsParticleSystem::kMostParticles - 25) << "a maximum count never passes the runner's limit";
}

}  // namespace

namespace {

// The extent of the particles along x and y.
b2Vec2 HeapExtent(const PhysicsParticleSystem& system)
{
    b2Vec2 low = system.positions[0], high = low;
    for (const b2Vec2& p : system.positions) {
        low = b2Min(low, p);
        high = b2Max(high, p);
    }
    return high - low;
}

}  // namespace

// Particles made on one point, as a script emitting at one spot makes them, of every count up to
// one that once overflowed the pair list's memory: each step stays finite, and the heap spreads out
// as a disk, about as wide as tall, none of its particles left on another.
TEST_F(ParticleSystem, AHeapOnOnePointSpreadsOutEvenly)
{
    for (int32_t count : {2, 25, 1000, 30000}) {
        SCOPED_TRACE(count);
        PhysicsParticleSystem heap;
        heap.radius = 0.5f;
        for (int32_t i = 0; i < count; ++i) heap.Create(0, b2Vec2(3, -2), b2Vec2(0, 0), {}, 0);
        const int steps = count > 5000 ? 3 : 20;
        for (int step = 0; step < steps; ++step) {
            heap.Step(world, 1.0f / 60);
            for (int32_t i = 0; i < count; ++i) ASSERT_FALSE(heap.Lost(i)) << i << " at step " << step;
        }
        const b2Vec2 extent = HeapExtent(heap);
        EXPECT_GT(extent.x, 0.5f);
        if (count > 2) {
            EXPECT_GT(extent.y, 0.5f * extent.x) << "it spreads in both directions";
            EXPECT_LT(extent.y, 2.0f * extent.x);
        }
        int32_t onAnother = 0;
        for (int32_t i = 1; i < count; ++i) onAnother += heap.positions[size_t(i)] == heap.positions[size_t(i - 1)];
        EXPECT_EQ(onAnother, 0);
    }
}
