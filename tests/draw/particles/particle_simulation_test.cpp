// The particle step as a script sees it: alphas and colours over a life, gravity, spawning on
// death and every step, emitter bursts and their shapes, and a type destroyed under its particles.
#include "core/runtime/random.h"
#include "draw/particles/particles.h"
#include "error_capture.h"
#include "gfx/device/colour_conversion.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Each test gets its own particle system and one particle type, held as indices rather than
// pointers. Type() and Particles() look them up again on every call, so a test need not keep a
// reference across a step that adds or removes particles.
class ParticleStep : public testing::Test {
protected:
    void SetUp() override
    {
        Particles_Init();
        // The fixed seed makes the random draws the same on every run and in any test order, so
        // the tests that count random outcomes within a range cannot pass once and fail the next
        // time.
        Random_SetSeed(1234);
        system = ParticleSystem_Create();
        type = ParticleType_Create();
    }
    void TearDown() override { Particles_Shutdown(); }

    CParticleType& Type() { return *ParticleType_Get(type); }
    const std::vector<Particle>& Particles() { return ParticleSystem_Get(system)->particles; }
    void StepTimes(int32_t steps)
    {
        for (int32_t i = 0; i < steps; ++i) ParticleSystem_Step(system);
    }

    int32_t system = -1;
    int32_t type = -1;
};

TEST_F(ParticleStep, AlphaRunsThroughTheThreeAlphasOverTheLife)
{
    // Equal bounds leave the random life no room, so the particle lives exactly 10 steps and each
    // age is a known fraction of its life.
    Type().lifeMin = Type().lifeMax = 10;
    Type().alpha1 = 1;
    Type().alpha2 = 0.5f;
    Type().alpha3 = 0;
    ParticleSystem_CreateParticles(system, 0, 0, type, 1);
    EXPECT_FLOAT_EQ(Particles()[0].alpha, 1);
    StepTimes(5);
    EXPECT_FLOAT_EQ(Particles()[0].alpha, 0.5f);
    StepTimes(4);
    // The second half of the life runs from alpha2 to alpha3. At age 9 of 10 it is (0.9 - 0.5) * 2
    // = 0.8 of the way from 0.5 to 0, which leaves 0.1.
    EXPECT_NEAR(Particles()[0].alpha, 0.1f, 1e-6);
    StepTimes(1);
    EXPECT_TRUE(Particles().empty()) << "it dies in the step its age reaches its life";
}

TEST_F(ParticleStep, TwoColoursMergeByTheLifeLived)
{
    Type().lifeMin = Type().lifeMax = 10;
    Type().colourMode = 1;
    Type().colour1 = 0x0000FF;
    Type().colour2 = 0xFF0000;
    ParticleSystem_CreateParticles(system, 0, 0, type, 1);
    StepTimes(5);
    EXPECT_EQ(Particles()[0].colour, Colour_Merge(0x0000FF, 0xFF0000, 0.5f));
}

TEST_F(ParticleStep, GravityPullsAParticleAtRestDownwards)
{
    Type().gravityAmount = 0.5f;
    Type().gravityDir = 270;
    ParticleSystem_CreateParticles(system, 10, 20, type, 1);
    StepTimes(1);
    EXPECT_NEAR(Particles()[0].x, 10, 1e-5);
    // One step already moves the particle by the full 0.5, so gravity is added to the motion
    // before the position changes in that step. Direction 270 points down the screen, where y
    // grows.
    EXPECT_NEAR(Particles()[0].y, 20.5f, 1e-5);
    EXPECT_FLOAT_EQ(Particles()[0].direction, 270);
}

TEST_F(ParticleStep, ATypeSpawningItselfEveryStepIsAnErrorEachStep)
{
    const ErrorsShown shown;
    Type().stepNumber = 1;
    Type().stepType = type;
    ParticleSystem_CreateParticles(system, 0, 0, type, 2);
    for (int32_t step = 0; step < 3; ++step) {
        // The output is captured anew for each step, so an error shown only on the first step
        // would fail on the second.
        const std::string printed = ErrorsOf([&] { StepTimes(1); });
        EXPECT_TRUE(Mentions(printed, "Error: a particle cannot spawn another of the same type")) << step;
    }
    // Neither particle spawned anything, and neither reached the end of its life in three steps.
    EXPECT_EQ(Particles().size(), 2u);
}

TEST_F(ParticleStep, ANegativeDeathNumberIsAChanceOfOne)
{
    const int32_t child = ParticleType_Create();
    // The children's life of 100 keeps them alive past this step. The parents live one step and
    // are all gone, so the count below is of children alone.
    ParticleType_Get(child)->lifeMin = ParticleType_Get(child)->lifeMax = 100;
    Type().lifeMin = Type().lifeMax = 1;
    Type().deathNumber = -4;
    Type().deathType = child;
    ParticleSystem_CreateParticles(system, 0, 0, type, 4000);
    StepTimes(1);
    // A death number of -4 gives each death one chance in four, so 4000 deaths leave about 1000
    // children. The standard deviation is about 27, which puts both bounds more than five
    // deviations away.
    EXPECT_GT(Particles().size(), 850u);
    EXPECT_LT(Particles().size(), 1150u);
}

TEST_F(ParticleStep, ATypeThatDiesIntoItselfEndsItsLifePass)
{
    // Each particle lives one step and its death asks for another of its own type, so following
    // every death in the same pass would never end. The pass has to stop by itself, say so on the
    // console and leave no particle behind.
    Type().lifeMin = Type().lifeMax = 1;
    Type().deathNumber = 1;
    Type().deathType = type;
    ParticleSystem_CreateParticles(system, 0, 0, type, 1);
    testing::internal::CaptureStdout();
    StepTimes(1);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("spawned too many particles"), std::string::npos);
    EXPECT_TRUE(Particles().empty());
}

TEST_F(ParticleStep, ADestroyedTypesParticlesAgeButNeitherMoveNorSpawn)
{
    Type().speedMin = Type().speedMax = 3;
    Type().lifeMin = Type().lifeMax = 3;
    const int32_t child = ParticleType_Create();
    Type().deathNumber = 5;
    Type().deathType = child;
    ParticleSystem_CreateParticles(system, 0, 0, type, 1);
    // The type goes after the particle was made, so the particle keeps the speed of 3 and the life
    // of 3 it was given, while its type can no longer be found.
    ParticleType_Destroy(type);
    StepTimes(2);
    ASSERT_EQ(Particles().size(), 1u);
    EXPECT_EQ(Particles()[0].age, 2);
    EXPECT_EQ(Particles()[0].x, 0);
    StepTimes(1);
    // The third step reaches the life of 3. Had the death number of 5 still counted, five children
    // would be here.
    EXPECT_TRUE(Particles().empty());
}

TEST_F(ParticleStep, CreationDrawsItsRandomNumbersInAFixedOrder)
{
    Type().speedMin = 1;
    Type().speedMax = 2;
    Type().dirMin = 10;
    Type().dirMax = 20;
    Type().angleMin = 30;
    Type().angleMax = 40;
    Type().lifeMin = 50;
    Type().lifeMax = 60;
    Type().sizeMin = 0.5f;
    Type().sizeMax = 1.5f;
    Type().randomFrame = true;
    // The expected values are drawn first, in the order creation must use: speed, direction,
    // angle, life, size, frame, seed. Seeding with 99 again replays the same numbers for the real
    // particle. One draw more, less or moved inside creation would shift every value after it.
    Random_SetSeed(99);
    const float speed = 1 + float(Random_Real(1)) * 1;
    const float direction = 10 + float(Random_Real(1)) * 10;
    const float angle = 30 + float(Random_Real(1)) * 10;
    // The life is cut to a whole number after scaling, so a draw of 0.57 gives 55.7 and a life of
    // 55.
    const int32_t life = int32_t(50 + float(Random_Real(1)) * 10);
    const float size = 0.5f + float(Random_Real(1)) * 1;
    const int32_t frame = Random_IntBelow(10000);
    const int32_t seed = Random_IntBelow(100000);
    Random_SetSeed(99);
    ParticleSystem_CreateParticles(system, 0, 0, type, 1);
    const Particle& p = Particles()[0];
    EXPECT_EQ(p.speed, speed);
    EXPECT_EQ(p.direction, direction);
    EXPECT_EQ(p.angle, angle);
    EXPECT_EQ(p.life, life);
    EXPECT_EQ(p.size, size);
    EXPECT_EQ(p.frameStart, frame);
    EXPECT_EQ(p.seed, seed);
}

struct BurstCase {
    int32_t shape;
    // Takes the position as a fraction of the emitter's region, 0 to 1 on each axis, so the test
    // of a shape does not depend on the region's size.
    bool (*inside)(float x, float y);
};

class EmitterBurst : public ParticleStep, public testing::WithParamInterface<BurstCase> {};

TEST_P(EmitterBurst, PlacesEveryParticleInsideItsShape)
{
    const int32_t emitter = ParticleEmitter_Create(system);
    CParticleEmitter& e = *ParticleEmitter_Get(system, emitter);
    e.xMin = 0;
    e.xMax = 100;
    e.yMin = 0;
    e.yMax = 50;
    e.shape = GetParam().shape;
    ParticleEmitter_Burst(system, emitter, type, 100);
    ASSERT_EQ(Particles().size(), 100u);
    for (const Particle& p : Particles()) EXPECT_TRUE(GetParam().inside(p.x / 100, p.y / 50)) << p.x << "," << p.y;
}

// With the centre at (0.5, 0.5), shape 1 is the ellipse of radius 0.5, hence the squared bound
// 0.25. Shape 2 is the diamond touching the middle of each side, and shape 3 the diagonal from the
// region's minimum corner to its maximum, with a little room for rounding.
INSTANTIATE_TEST_SUITE_P(Shapes, EmitterBurst,
    testing::Values(BurstCase{1, [](float c, float d) { return (c - 0.5f) * (c - 0.5f) + (d - 0.5f) * (d - 0.5f) <= 0.25f; }},
                    BurstCase{2, [](float c, float d) { return std::fabs(c - 0.5f) + std::fabs(d - 0.5f) <= 0.5f; }},
                    BurstCase{3, [](float c, float d) { return std::fabs(c - d) < 1e-5f; }}));

TEST_F(ParticleStep, ANegativeBurstMakesOneParticleAboutOneTimeInThree)
{
    const int32_t emitter = ParticleEmitter_Create(system);
    // A burst of -3 makes one particle with a chance of one in three, so 3000 bursts make about
    // 1000. The system is never stepped, so none of them ages or dies before the count.
    for (int32_t i = 0; i < 3000; ++i) ParticleEmitter_Burst(system, emitter, type, -3);
    EXPECT_GT(Particles().size(), 850u);
    EXPECT_LT(Particles().size(), 1150u);
}

TEST_F(ParticleStep, StreamsBurstAfterTheMotion)
{
    const int32_t emitter = ParticleEmitter_Create(system);
    ParticleEmitter_Get(system, emitter)->streamNumber = 3;
    ParticleEmitter_Get(system, emitter)->streamType = type;
    StepTimes(2);
    // Two steps with a stream of 3 each make 6 particles; a stream is repeated every step without
    // a call to burst.
    EXPECT_EQ(Particles().size(), 6u);
}

// Said once per call, however many particles were asked.
TEST_F(ParticleStep, CreationIntoMissingTablesSaysSoOnTheConsole)
{
    testing::internal::CaptureStdout();
    ParticleSystem_CreateParticles(system + 5, 0, 0, type, 1);
    ParticleSystem_CreateParticles(system, 0, 0, type + 5, 2);
    const std::string printed = testing::internal::GetCapturedStdout();
    // The whole output is compared, so a second line for the second particle asked of the missing
    // type would fail.
    EXPECT_EQ(printed, "part_particles_create :: particle system does not exist!\n"
                       "part_particles_create :: particle type does not exist!\n");
}

}  // namespace
