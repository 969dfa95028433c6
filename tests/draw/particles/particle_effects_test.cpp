// The ready-made effects: their particles, colours and variants, the frame-rate scaling of their
// recipes, and the clear that keeps their systems.
#include "core/data_image/game_header.h"
#include "core/runtime/game_facts.h"
#include "core/runtime/random.h"
#include "draw/particles/particle_effects.h"
#include "draw/particles/particles.h"

#include <gtest/gtest.h>

namespace {

GameFacts SixtyFrames() { return {.hasRoom = true, .targetFps = 60, .measuredFps = 60, .roomWidth = 640, .roomHeight = 480}; }
GameFacts ThirtyFrames() { return {.hasRoom = true, .targetFps = 30, .measuredFps = 30, .roomWidth = 640, .roomHeight = 480}; }

// Effects draw on random numbers and on the game's frame rate, both global, so each test starts
// from a fixed seed and a 30 frame source, and the source is taken away again afterwards.
class ReadyMadeEffects : public testing::Test {
protected:
    void SetUp() override
    {
        Particles_Init();
        Random_SetSeed(7);
        GameFacts_SetSource(ThirtyFrames);
    }
    void TearDown() override
    {
        Particles_Shutdown();
        GameFacts_SetSource(nullptr);
    }

    // The particles of the one system that holds any.
    std::vector<Particle> Created()
    {
        std::vector<Particle> all;
        int32_t last = 0, size = 0;
        ParticleSystems_Count(last, size);
        // The count call gives the highest index and the number of systems; the loop needs the
        // index, and so includes it. Slots without a system give null and are skipped.
        for (int32_t i = 0; i <= last; ++i) {
            if (const CParticleSystem* s = ParticleSystem_Get(i))
                all.insert(all.end(), s->particles.begin(), s->particles.end());
        }
        return all;
    }
};

TEST_F(ReadyMadeEffects, AnExplosionIsTwentyParticlesOfTheColourAndOneBlack)
{
    Effect_Create(true, 0, 10, 20, 0, 0x0000FF);
    const std::vector<Particle> particles = Created();
    ASSERT_EQ(particles.size(), 21u);
    // Particles are listed in the order they were made, so the black one comes last, at index 20.
    for (size_t i = 0; i < 20; ++i) EXPECT_EQ(particles[i].colour, 0x0000FFu);
    EXPECT_EQ(particles[20].colour, 0u);
}

// Life is counted in steps, so it has to grow as the speed shrinks: 20 steps at 60 frames last a
// third of a second, as long as 10 steps at 30.
TEST_F(ReadyMadeEffects, AtSixtyFramesTheRecipesRunAtHalfSpeedForTwiceTheLife)
{
    GameFacts_SetSource(SixtyFrames);
    EXPECT_EQ(Effect_SpeedFactor(), 0.5f);
    Effect_Create(false, 0, 0, 0, 0, 0xFFFFFF);
    const CParticleType& partA = *ParticleType_Get(Created()[0].type);
    EXPECT_EQ(partA.speedMin, 1);
    EXPECT_EQ(partA.speedIncr, -0.05f);
    EXPECT_EQ(partA.lifeMin, 20);
    EXPECT_EQ(partA.lifeMax, 30);
}

struct VariantCase {
    int32_t kind;
    int32_t size;
    size_t particles;
};

class EffectVariants : public ReadyMadeEffects, public testing::WithParamInterface<VariantCase> {};

TEST_P(EffectVariants, MakeTheirCountOfParticles)
{
    Effect_Create(false, GetParam().kind, 100, 100, GetParam().size, 0xFFFFFF);
    EXPECT_EQ(Created().size(), GetParam().particles);
}

// The size picks the variant, and for kind 3 a size of 7 still makes particles, 150 of them. Kinds
// 12 and -1 lie outside the known ones and make none.
INSTANTIATE_TEST_SUITE_P(Kinds, EffectVariants,
    testing::Values(VariantCase{3, 0, 75}, VariantCase{3, 7, 150}, VariantCase{3, 2, 250}, VariantCase{4, 1, 11},
                    VariantCase{10, 2, 9}, VariantCase{11, 0, 1}, VariantCase{12, 1, 0}, VariantCase{-1, 1, 0}));

TEST_F(ReadyMadeEffects, AnUnknownKindStillMakesTheSystemsAndTypes)
{
    Effect_Create(false, 12, 0, 0, 1, 0);
    int32_t last = 0, systems = 0, types = 0;
    ParticleSystems_Count(last, systems);
    ParticleTypes_Count(last, types);
    EXPECT_EQ(systems, 2);
    // With kinds 0 to 11 known, the sum works out as 6 for the explosion, nine kinds with three
    // types each and two with one: 6 + 27 + 2 = 35.
    EXPECT_EQ(types, 35) << "explosion 6, one kind of three or one for each of the others";
}

// The clear empties the systems without destroying them, so the count stays at 2 while no particle
// is left.
TEST_F(ReadyMadeEffects, TheClearKeepsBothSystemsEmpty)
{
    Effect_Create(false, 0, 0, 0, 1, 0);
    Effect_Create(true, 0, 0, 0, 1, 0);
    Effects_ClearAll();
    int32_t last = 0, systems = 0;
    ParticleSystems_Count(last, systems);
    EXPECT_EQ(systems, 2);
    EXPECT_TRUE(Created().empty());
}

TEST_F(ReadyMadeEffects, ASystemAScriptDestroyedIsMadeAgain)
{
    Effect_Create(false, 6, 0, 0, 1, 0);
    int32_t last = 0, systems = 0;
    ParticleSystems_Count(last, systems);
    // After one effect the highest index belongs to one of the two effect systems. The next effect
    // has to notice that it is gone and make it anew, or the count would stay at 1.
    ParticleSystem_Destroy(last);
    Effect_Create(false, 6, 0, 0, 1, 0);
    ParticleSystems_Count(last, systems);
    EXPECT_EQ(systems, 2);
    EXPECT_EQ(Created().size(), 1u) << "the destroyed system took its particle with it";
}

}  // namespace
