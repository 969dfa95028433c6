// The delay, filter, reverb and tremolo instances processing blocks the way a bus slot hands them
// over: interleaved frames processed in place.
#include "audio/layer/delay_effect.h"
#include "audio/layer/mixer.h"
#include "audio/layer/filter_effect.h"
#include "audio/layer/reverb_effect.h"
#include "audio/layer/tremolo_effect.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <xmmintrin.h>

using namespace zorove_al;

namespace {

// Runs the effects on short synthetic blocks and checks the output against values that can be
// worked out by hand. An effect is built from a float array in which index 0 is bypass and the
// rest are its own settings, then Process rewrites the block in place. State carries over from one
// Process call to the next, so a second call can hear what the first one left behind. The closing
// test looks at the tail instead, which must reach exact zero.
constexpr int kRate = 48000;

// A mono block holding 1 at frame 0 and silence after.
std::vector<float> Impulse(int frames)
{
    std::vector<float> block(static_cast<size_t>(frames), 0.0f);
    block[0] = 1.0f;
    return block;
}

// Frames holding something other than silence.
std::vector<int> Sounding(const std::vector<float>& block)
{
    std::vector<int> frames;
    for (size_t i = 0; i < block.size(); ++i) {
        // The threshold keeps rounding residue out of the list. The result is a sample index,
        // which equals the frame only for mono blocks.
        if (std::fabs(block[i]) > 1e-6f) {
            frames.push_back(static_cast<int>(i));
        }
    }
    return frames;
}

TEST(DelayEffect, AnImpulseComesBackAfterTheDelayAndEachRepeatAtHalfTheLevel)
{
    // In order: bypass off, 0.2 s delay, feedback 0, mix 1, so the output is the delayed signal
    // alone. 0.2 s at 48000 is 9600 frames, and one more passes because the line is read before
    // the current frame is stored, hence 9601.
    const float once[] = {0.0f, 0.2f, 0.0f, 1.0f};
    DelayEffect single(once, 1, kRate);
    std::vector<float> block = Impulse(20000);
    single.Process(block.data(), 1, 20000);
    EXPECT_EQ(Sounding(block), std::vector<int>{9601});
    EXPECT_FLOAT_EQ(block[9601], 1.0f);

    const float repeating[] = {0.0f, 0.2f, 0.5f, 1.0f};
    DelayEffect echo(repeating, 1, kRate);
    block = Impulse(30000);
    echo.Process(block.data(), 1, 30000);
    // A repeat re-enters the line when it is heard and needs another 9601 frames. The next one
    // would fall at 38404, past the block.
    EXPECT_EQ(Sounding(block), (std::vector<int>{9601, 19202, 28803}));
    EXPECT_FLOAT_EQ(block[19202], 0.5f);
    EXPECT_FLOAT_EQ(block[28803], 0.25f);
}

TEST(DelayEffect, TimeZeroDelaysByOneFrame)
{
    const float params[] = {0.0f, 0.0f, 0.0f, 1.0f};
    DelayEffect delay(params, 2, kRate);
    std::vector<float> block = {0.5f, -0.5f, 0.25f, -0.25f, 0.0f, 0.0f};
    delay.Process(block.data(), 2, 3);
    EXPECT_EQ(block, (std::vector<float>{0.0f, 0.0f, 0.5f, -0.5f, 0.25f, -0.25f}));
}

TEST(DelayEffect, BypassPassesTheDryInputWhileTheLineKeepsRunning)
{
    const float params[] = {0.0f, 0.01f, 0.0f, 1.0f};
    DelayEffect delay(params, 1, kRate);
    std::vector<float> block = Impulse(400);
    delay.SetParam(0, 1.0f);
    delay.Process(block.data(), 1, 400);
    EXPECT_EQ(Sounding(block), std::vector<int>{0}) << "dry while bypassed";
    delay.SetParam(0, 0.0f);
    std::vector<float> later(400, 0.0f);
    delay.Process(later.data(), 1, 400);
    // 0.01 s is 480 frames plus the one for storing, 481 in total; the first block used 400 of
    // them, leaving index 81.
    EXPECT_EQ(Sounding(later), std::vector<int>{81}) << "the impulse recorded while bypassed, 481 frames on";
}

TEST(FilterEffects, TheCutoffRuleKeepsToTheRowAndHalfTheRate)
{
    // The three calls meet different bounds: the 20000 ceiling, half of 22050, and the floor of
    // 10.
    EXPECT_FLOAT_EQ(EffectCutoff_Limit(30000.0f, 48000.0f), 20000.0f);
    EXPECT_FLOAT_EQ(EffectCutoff_Limit(15000.0f, 22050.0f), 11025.0f);
    EXPECT_FLOAT_EQ(EffectCutoff_Limit(5.0f, 48000.0f), 10.0f);
}

TEST(FilterEffects, LowPassKeepsAConstantAndHighPassRemovesIt)
{
    const float lowParams[] = {0.0f, 500.0f, 1.5f};
    const float highParams[] = {0.0f, 1500.0f, 1.5f};
    LPF2Effect low(lowParams, kRate);
    HPF2Effect high(highParams, kRate);
    std::vector<float> lowBlock(4800, 0.5f);
    std::vector<float> highBlock(4800, 0.5f);
    low.Process(lowBlock.data(), 1, 4800);
    high.Process(highBlock.data(), 1, 4800);
    // A constant is a signal at 0 Hz, where the low-pass gain is 1 and the high-pass gain 0. Only
    // the last sample is checked, since the start still holds the settling transient.
    EXPECT_NEAR(lowBlock.back(), 0.5f, 1e-4f);
    EXPECT_NEAR(highBlock.back(), 0.0f, 1e-4f);
}

TEST(FilterEffects, BypassAndChannelsFromEightOnPassUnchanged)
{
    const float params[] = {0.0f, 1500.0f, 1.5f};
    HPF2Effect filter(params, kRate);
    std::vector<float> wide(10 * 64, 0.5f);
    filter.Process(wide.data(), 10, 64);
    EXPECT_LT(wide[10 * 63], 0.5f);
    EXPECT_EQ(wide[10 * 63 + 8], 0.5f);
    EXPECT_EQ(wide[10 * 63 + 9], 0.5f);
    filter.SetParam(0, 1.0f);
    std::vector<float> passed(10 * 64, 0.25f);
    filter.Process(passed.data(), 10, 64);
    EXPECT_EQ(passed, std::vector<float>(10 * 64, 0.25f));
}

TEST(ReverbEffect, AnImpulseReturnsWhenTheShortestCombDoes)
{
    const float params[] = {0.0f, 0.7f, 0.1f, 1.0f};
    Reverb1Effect reverb(params);
    std::vector<float> block = Impulse(1200);
    reverb.Process(block.data(), 1, 1200);
    const std::vector<int> sounding = Sounding(block);
    ASSERT_FALSE(sounding.empty());
    EXPECT_EQ(sounding.front(), 1116);
    // The impulse enters the combs scaled by 0.015, and the shortest left comb holds 1116 frames.
    // Four allpasses each flip the sign of the direct signal, so it comes out positive.
    EXPECT_NEAR(block[1116], 0.015f, 1e-6f);
}

TEST(ReverbEffect, ChannelsFromTwoOnAndBypassedBlocksPassUnchanged)
{
    const float params[] = {0.0f, 0.7f, 0.1f, 1.0f};
    Reverb1Effect reverb(params);
    std::vector<float> block(3 * 100, 0.5f);
    reverb.Process(block.data(), 3, 100);
    EXPECT_EQ(block[3 * 50], 0.0f) << "mix 1: nothing has come back yet";
    EXPECT_EQ(block[3 * 50 + 2], 0.5f);
    reverb.SetParam(0, 1.0f);
    std::vector<float> passed(3 * 100, 0.25f);
    reverb.Process(passed.data(), 3, 100);
    EXPECT_EQ(passed, std::vector<float>(3 * 100, 0.25f));
}

TEST(TremoloEffect, IntensityZeroLeavesTheInputAndTheSquareSilencesHalfACycle)
{
    // In order: bypass, rate in Hz, intensity, channel offset, shape. At 5 Hz a cycle lasts 48000
    // / 5 = 9600 frames, the length of the block.
    const float still[] = {0.0f, 5.0f, 0.0f, 0.0f, 3.0f};
    TremoloEffect none(still, kRate);
    std::vector<float> block(9600, 0.5f);
    none.Process(block.data(), 1, 9600);
    EXPECT_EQ(block, std::vector<float>(9600, 0.5f));

    const float square[] = {0.0f, 5.0f, 1.0f, 0.0f, 3.0f};
    TremoloEffect gate(square, kRate);
    block.assign(9600, 0.5f);
    gate.Process(block.data(), 1, 9600);
    const size_t silent = static_cast<size_t>(std::count(block.begin(), block.end(), 0.0f));
    // The count comes out slightly under 4800 because interpolation between table points ramps the
    // edges: with 512 points a cycle, one step is 18.75 frames. The tolerance of 30 covers that.
    EXPECT_NEAR(static_cast<double>(silent), 4800.0, 30.0);
}

TEST(TremoloEffect, TheSineStartsAtZeroPeaksHalfACycleLaterAndTheOffsetMovesOddChannels)
{
    const float sine[] = {0.0f, 5.0f, 1.0f, 0.5f, 2.0f};
    TremoloEffect tremolo(sine, kRate);
    std::vector<float> block(2 * 9600, 1.0f);
    tremolo.Process(block.data(), 2, 9600);
    EXPECT_NEAR(block[0], 0.0f, 1e-3f);
    EXPECT_NEAR(block[2 * 4800], 1.0f, 1e-3f);
    EXPECT_NEAR(block[1], 1.0f, 1e-3f) << "the right channel runs half a cycle ahead";
    EXPECT_NEAR(block[2 * 4800 + 1], 0.0f, 1e-3f);
}

// Stereo noise in -1..1 from a fixed seed.
std::vector<float> Noise(int frames, uint32_t seed)
{
    std::vector<float> block(2 * static_cast<size_t>(frames));
    for (float& sample : block) {
        seed = seed * 1664525u + 1013904223u;
        // Dropping 8 bits leaves 24, which a float holds exactly; dividing by 2^23 gives 0 up to
        // just under 2 before the shift by -1.
        sample = static_cast<float>(seed >> 8) / 8388608.0f - 1.0f;
    }
    return block;
}

// A decaying filter or reverb tail would otherwise settle on subnormals for good; the mixer's
// mode flushes them, and whoever called it keeps its own mode.
TEST(EffectTails, ALoudBlockThenAMinuteOfSilenceEndsInExactZerosUnderTheMixersMode)
{
    const float delay[] = {0.0f, 0.2f, 0.5f, 0.35f};
    const float highPass[] = {0.0f, 1500.0f, 1.5f};
    const float lowPass[] = {0.0f, 500.0f, 1.5f};
    const float reverb[] = {0.0f, 0.7f, 0.1f, 0.35f};
    const float tremolo[] = {0.0f, 5.0f, 1.0f, 0.0f, 0.0f};
    const std::pair<const char*, std::function<std::unique_ptr<AudioEffect>()>> rows[] = {
        {"delay", [&] { return std::make_unique<DelayEffect>(delay, 2, kRate); }},
        {"high-pass", [&] { return std::make_unique<HPF2Effect>(highPass, kRate); }},
        {"low-pass", [&] { return std::make_unique<LPF2Effect>(lowPass, kRate); }},
        {"reverb", [&] { return std::make_unique<Reverb1Effect>(reverb); }},
        {"tremolo", [&] { return std::make_unique<TremoloEffect>(tremolo, kRate); }},
    };
    constexpr int kFrames = 1024;
    constexpr unsigned int kModeBits = ~0x3Fu;  // the exception flags below are sticky status
    const unsigned int callersMode = _mm_getcsr();
    for (const auto& [name, make] : rows) {
        const std::unique_ptr<AudioEffect> effect = make();
        std::vector<float> block = Noise(kFrames, 7);
        {
            // The scope must close before the mode is compared below, as its end is what puts the
            // caller's mode back.
            const ScopedFlushDenormals flush;
            effect->Process(block.data(), 2, kFrames);
            for (int i = 0; i < 60 * kRate / kFrames; ++i) {
                // Process wrote its output over the block, so silence has to be filled in again or
                // the tail would be fed back as input. 60 * 48000 / 1024 gives 2812 such rounds.
                std::fill(block.begin(), block.end(), 0.0f);
                effect->Process(block.data(), 2, kFrames);
            }
        }
        EXPECT_EQ(std::count(block.begin(), block.end(), 0.0f), 2 * kFrames) << name;
        EXPECT_EQ(_mm_getcsr() & kModeBits, callersMode & kModeBits) << name << ": the caller's mode is restored";
    }
}

}  // namespace
