// The game's sound effects as the generator synthesizes them: as long as their recipes say,
// never clipped (peaks at or below -1 dBFS), not silent, and the same on every build.
#include "gamedata/game_sources.h"
#include "gamedata/sound_source.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// Synthesizes every recipe of the game and one deliberately loud mix, then measures the samples.
// Both tests compare the largest magnitude with LimitSample: the game's sounds must stay at or
// below it, the loud mix must reach it exactly.
int32_t SynthesisPeak(const std::vector<int16_t>& samples)
{
    int32_t peak = 0;
    // Widening before abs keeps -32768 from overflowing 16 bits; an empty sound gives 0.
    for (int16_t sample : samples) peak = std::max(peak, std::abs(int32_t(sample)));
    return peak;
}

// The limit as a 16-bit sample, rounded because samples are whole numbers.
const int32_t LimitSample = int32_t(std::lround(gamedata::PeakLimit * 32767));

}  // namespace

TEST(SoundSynthesis, EveryRecipeOfTheGameKeepsItsLengthAndStaysBelowTheLimit)
{
    const gamedata::GameSources sources = gamedata::ReadGameSources(ZOROVE_ASSETS);
    // Guards the loop, which skips empty slots and would otherwise pass with no recipe at all.
    ASSERT_TRUE(sources.sounds.at(12).has_value());
    for (const std::optional<gamedata::SoundRecipe>& recipe : sources.sounds) {
        if (!recipe) continue;
        const std::vector<int16_t> samples = gamedata::SynthesizeSound(*recipe, 7);
        EXPECT_EQ(samples.size(), size_t(std::lround(recipe->seconds * gamedata::SampleRate))) << recipe->name;
        EXPECT_LE(SynthesisPeak(samples), LimitSample) << recipe->name;
        EXPECT_GT(SynthesisPeak(samples), 3000) << recipe->name << " is nearly silent";
        // A second synthesis with the same arguments must repeat every sample.
        EXPECT_EQ(gamedata::SynthesizeSound(*recipe, 7), samples) << recipe->name;
    }
}

TEST(SoundSynthesis, LoudMixesAreScaledToTheLimitAndTheEnvelopeEndsInSilence)
{
    gamedata::SoundRecipe loud{.name = "loud", .seconds = 0.1};
    for (double pitch : {200.0, 300.0, 500.0}) loud.voices.push_back({gamedata::Wave::Square, pitch, pitch, 1.0});
    loud.release = 0.02;
    const std::vector<int16_t> samples = gamedata::SynthesizeSound(loud, 1);
    // Equality also catches a mix scaled down too far.
    EXPECT_EQ(SynthesisPeak(samples), LimitSample);
    EXPECT_EQ(samples.back(), 0);
    EXPECT_EQ(samples.front(), 0) << "the attack starts from silence";
}
