// The particle system's bookkeeping: zombies leave at the end of a step with the order kept and
// group ranges following, and joined groups become one range whichever lies first.
#include "motion/physics/particles/particle_system.h"

#include <gtest/gtest.h>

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

}  // namespace
