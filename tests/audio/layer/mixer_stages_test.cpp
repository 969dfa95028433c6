/*
 * Checks the mixing stages one at a time: fetching interpolated frames from a source, adding them
 * to the output at a gain, and converting the sum to the device's sample format. The fixture
 * attaches 16-bit buffers to one source and calls the stages directly, without starting playback.
 * A second fixture compares ALsource_Fetch followed by MixWithRamp with the single call
 * ALsource_FetchAndMix. The tests hand over the source by const reference, so successive fetches
 * start from the same frame.
 */
#include "audio/layer/al.h"
#include "audio/layer/mixer.h"
#include "core/collections/little_endian.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace zorove_al;

namespace {

// Mono 16-bit samples stored one byte into their storage, so every sample lies at an odd address.
class MixerStages : public testing::Test {
protected:
    void SetUp() override
    {
        context_ = alcCreateContext(&device_);
        alcMakeContextCurrent(context_);
        alGenSources(1, &source_);
    }
    void TearDown() override
    {
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(context_);
    }

    int Buffer(const std::vector<float>& values, int frequency)
    {
        // Growing the outer vector moves the inner ones, which keep their heap blocks, so
        // addresses given to alBufferData by earlier calls stay valid until the fixture goes. The
        // extra byte makes room for the odd start.
        std::vector<uint8_t>& bytes = storage_.emplace_back(1 + 2 * values.size());
        for (size_t i = 0; i < values.size(); ++i) {
            // Full scale is 32767: 0.5 gives 16383.5, which lround takes to 16384, and 1.0 comes
            // back a little under 1 when divided by 32768. The 1e-4 tolerances cover this.
            LittleEndian_Write(bytes.data() + 1 + 2 * i, static_cast<int16_t>(std::lround(values[i] * 32767.0f)));
        }
        int id = 0;
        alGenBuffers(1, &id);
        alBufferData(id, AL_FORMAT_MONO16, bytes.data() + 1, static_cast<int>(2 * values.size()), frequency);
        return id;
    }
    // Fetches n frames from the source's cursor. One float per frame is enough only for mono, and
    // a buffer must be attached because currentBuffer is dereferenced. Samples the fetch leaves
    // alone keep the -9 filler.
    std::vector<float> Fetch(int n, int* produced = nullptr)
    {
        std::vector<float> out(static_cast<size_t>(n), -9.0f);
        const ALsource_struct& source = *AL_FindSource(context_, source_);
        const int count = ALsource_Fetch(out.data(), n, *source.currentBuffer, source, device_);
        if (produced) *produced = count;
        return out;
    }

    ALCdevice_struct device_;
    ALCcontext_struct* context_ = nullptr;
    int source_ = 0;
    std::vector<std::vector<uint8_t>> storage_;
};

TEST_F(MixerStages, AConstantSignalComesOutAtItsGainOnEveryChannel)
{
    alSourcei(source_, AL_BUFFER, Buffer(std::vector<float>(200, 0.5f), 48000));
    const std::vector<float> fetched = Fetch(100);
    std::vector<float> mixed(200, 0.0f);
    // The mono source has one gain per output channel. Equal start and end gains with a ramp
    // length of 0 stay steady, so each sample becomes 0.5 * 0.5.
    const float gains[kMaxSourceChannels] = {0.5f, 0.5f};
    MixWithRamp(1, fetched.data(), 2, mixed.data(), gains, gains, 0, 100);
    for (float value : mixed) EXPECT_NEAR(value, 0.25f, 1e-4f);
}

TEST_F(MixerStages, AnImpulseLandsWhereTheStepPutsIt)
{
    std::vector<float> signal(100, 0.0f);
    signal[10] = 1.0f;
    alSourcei(source_, AL_BUFFER, Buffer(signal, 44100));
    const std::vector<float> out = Fetch(100);
    // 44100 / 48000 * 16384 is 15052.8, cut down to a whole step with 14 fraction bits.
    const uint64_t step = 15052;
    float total = 0.0f;
    for (uint64_t i = 0; i < out.size(); ++i) {
        const uint64_t position = (i * step) >> kFractionBits;
        const float weight = static_cast<float>((i * step) & kFractionMask) / 16384.0f;
        // Two output frames see the impulse. Frame 10 is at 150520, which is position 9 with
        // weight 0.187, and frame 11 is at 165572, position 10 with weight 0.106, so they give
        // 0.187 and 0.894.
        const float expected = position == 10 ? 1.0f - weight : position == 9 ? weight : 0.0f;
        EXPECT_NEAR(out[i], expected, 1e-4f) << i;
        total += out[i];
    }
    EXPECT_GT(total, 0.9f);
}

TEST_F(MixerStages, ASineKeepsItsFrequencyAcrossRates)
{
    std::vector<float> sine(44100);
    for (size_t i = 0; i < sine.size(); ++i) sine[i] = 0.8f * std::sin(2.0f * 3.1415927f * 1000.0f * i / 44100.0f + 0.1f);
    alSourcei(source_, AL_BUFFER, Buffer(sine, 44100));
    const std::vector<float> out = Fetch(48000);
    int crossings = 0;
    for (size_t i = 1; i < out.size(); ++i) crossings += (out[i - 1] < 0.0f) != (out[i] < 0.0f);
    // 48000 steps of 15052 cover about 44098 source frames, just short of the 44100 held, so the
    // output spans nearly one second. A 1000 Hz wave crosses zero twice per cycle, hence 2000.
    EXPECT_NEAR(crossings, 2000, 2);
}

TEST_F(MixerStages, FetchStopsWhereTheBuffersRunOut)
{
    int produced = 0;
    alSourcei(source_, AL_BUFFER, Buffer(std::vector<float>(100, 0.25f), 48000));
    Fetch(150, &produced);
    EXPECT_EQ(produced, 100);
    alSourcei(source_, AL_LOOPING, 1);
    Fetch(150, &produced);
    EXPECT_EQ(produced, 150);
    alSourcei(source_, AL_LOOPING, 0);
    // In OpenAL a source given its buffer through AL_BUFFER is static and refuses queued buffers,
    // so it is detached first.
    alSourcei(source_, AL_BUFFER, 0);
    const int queue[2] = {Buffer(std::vector<float>(50, 0.25f), 48000), Buffer(std::vector<float>(50, -0.25f), 48000)};
    alSourceQueueBuffers(source_, 2, queue);
    const std::vector<float> out = Fetch(120, &produced);
    EXPECT_EQ(produced, 100);
    EXPECT_NEAR(out[49], 0.25f, 1e-4f);
    EXPECT_NEAR(out[50], -0.25f, 1e-4f);
}

TEST_F(MixerStages, AGainChangeRampsAcrossTheBlockWithoutAStep)
{
    const std::vector<float> ones(64, 1.0f);
    std::vector<float> mixed(64, 0.0f);
    const float from[kMaxSourceChannels] = {0.0f};
    const float to[kMaxSourceChannels] = {1.0f};
    // The ramp is as long as the block, so frame s gets s / 64 of the gain, from 0 up to 63/64.
    // The target itself falls on the frame after, where the next block begins.
    MixWithRamp(1, ones.data(), 1, mixed.data(), from, to, 64, 64);
    EXPECT_EQ(mixed[0], 0.0f);
    for (size_t s = 1; s < mixed.size(); ++s) EXPECT_LE(mixed[s] - mixed[s - 1], 1.0f / 64 + 1e-6f);
    EXPECT_NEAR(mixed[63], 63.0f / 64, 1e-5f);
    std::vector<float> silent(64, 0.0f);
    const float off[kMaxSourceChannels] = {0.0005f};
    MixWithRamp(1, ones.data(), 1, silent.data(), off, off, 64, 64);
    EXPECT_EQ(silent[10], 0.0f) << "a steady gain below the threshold adds nothing";
}

TEST_F(MixerStages, AStereoSourceOnSixChannelsFillsTheCentreWithHalfOfEachSide)
{
    const float frame[2] = {1.0f, 0.5f};
    std::vector<float> mixed(6, 0.0f);
    float gains[kMaxSourceChannels];
    std::fill(std::begin(gains), std::end(gains), 1.0f);
    MixWithRamp(2, frame, 6, mixed.data(), gains, gains, 0, 1);
    // Channels 0 and 4 take the left sample, 1 and 5 the right, and 2 and 3 get 0.5 * 1.0 + 0.5 *
    // 0.5 = 0.75.
    const float expected[6] = {1.0f, 0.5f, 0.75f, 0.75f, 1.0f, 0.5f};
    for (int k = 0; k < 6; ++k) EXPECT_FLOAT_EQ(mixed[k], expected[k]) << k;
    EXPECT_EQ(ChannelMapGain(2, 5, 0, 0), 0.0f);
    EXPECT_EQ(ChannelMapGain(2, 1, 1, 0), 0.5f);
}

TEST(MixerOutput, SixteenBitsClampAndValuesThatAreNotFiniteAreSilent)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float mixed[5] = {1.5f, -1.5f, 0.5f, nan, inf};
    int16_t narrow[5];
    // The last argument is the sample size in bytes: 2 writes 16-bit integers and 4 writes floats.
    // Only the integers are clamped, so 1.5 survives as a float. Infinity becomes silence like
    // NaN, not full scale.
    ALC_WriteOutput(narrow, mixed, 5, 2);
    const int16_t expectedNarrow[5] = {32767, -32768, 16384, 0, 0};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(narrow[i], expectedNarrow[i]) << i;
    float wide[5];
    ALC_WriteOutput(wide, mixed, 5, 4);
    const float expectedWide[5] = {1.5f, -1.5f, 0.5f, 0.0f, 0.0f};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(wide[i], expectedWide[i]) << i;
}

}  // namespace

namespace {

// Stereo or mono 16-bit noise-like samples at odd addresses, for comparing the two mixing paths.
class MixingPaths : public MixerStages {
protected:
    int Samples(int channels, int frames, int frequency)
    {
        std::vector<uint8_t>& bytes = storage_.emplace_back(1 + 2 * static_cast<size_t>(channels * frames));
        for (int i = 0; i < channels * frames; ++i) {
            // 7919 shares no factor with 60000, so no value repeats in these buffers and
            // neighbours lie at least 7919 apart. Reading a wrong frame or channel therefore
            // changes the result.
            LittleEndian_Write(bytes.data() + 1 + 2 * i, static_cast<int16_t>((i * 7919) % 60000 - 30000));
        }
        int id = 0;
        alGenBuffers(1, &id);
        alBufferData(id, channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16, bytes.data() + 1, 2 * channels * frames, frequency);
        return id;
    }

    struct Row {
        const char* name;
        int channels;
        int frames;
        int frequency;
        float pitch;
        bool looping;
        int queued;  // extra buffers queued after the first
        uint32_t offset;
    };

    // The source playing the row's buffers from its offset, afresh.
    const ALsource_struct& Play(const Row& row)
    {
        alSourceStop(source_);
        alSourcei(source_, AL_BUFFER, 0);
        if (row.queued == 0) {
            alSourcei(source_, AL_BUFFER, Samples(row.channels, row.frames, row.frequency));
        } else {
            for (int q = 0; q <= row.queued; ++q) {
                const int buffer = Samples(row.channels, row.frames, row.frequency);
                alSourceQueueBuffers(source_, 1, &buffer);
            }
        }
        alSourcei(source_, AL_LOOPING, row.looping ? 1 : 0);
        alSourcef(source_, AL_PITCH, row.pitch);
        alSourcef(source_, AL_SAMPLE_OFFSET, static_cast<float>(row.offset));
        // OpenAL holds the first error until it is read, so this one check covers the calls above
        // it.
        EXPECT_EQ(alGetError(), AL_NO_ERROR) << row.name;
        return *AL_FindSource(context_, source_);
    }
};

}  // namespace

// The one-pass mix with steady gains gives the resample-then-add sums, at buffer ends, loops,
// queues, odd rates and pitches alike.
TEST_F(MixingPaths, OnePassAndTwoPassMixesAgree)
{
    // For 1024 output frames, the ending row has 600 source frames left and runs out after 654
    // outputs, the 100-frame loop wraps twelve times, the queue passes its first join at frame
    // 300, and the high pitch moves 15 source frames per output frame.
    const Row rows[] = {
        {"mono 44.1 kHz", 1, 3000, 44100, 1.0f, false, 0, 0},
        {"stereo ending inside the block", 2, 700, 44100, 1.0f, false, 0, 100},
        {"stereo looping a short buffer", 2, 100, 44100, 1.3f, true, 0, 50},
        {"mono queue of three", 1, 300, 22050, 1.0f, false, 2, 0},
        {"stereo at pitch 0", 2, 500, 48000, 0.0f, true, 0, 10},
        {"stereo, high pitch", 2, 4000, 96000, 7.5f, true, 0, 0},
    };
    constexpr int kOutputChannels = 2;
    constexpr int kN = 1024;
    const float gains[kMaxSourceChannels] = {0.8f, 0.3f};
    for (const Row& row : rows) {
        const ALsource_struct& source = Play(row);
        std::vector<float> fetched(static_cast<size_t>(kN * row.channels));
        const int produced = ALsource_Fetch(fetched.data(), kN, *source.currentBuffer, source, device_);
        // Both mixes start from 0.25, so overwriting instead of adding would show, and frames past
        // the end of the source must keep that value.
        std::vector<float> twoPass(kN * kOutputChannels, 0.25f);
        MixWithRamp(row.channels, fetched.data(), kOutputChannels, twoPass.data(), gains, gains, 0, produced);
        std::vector<float> onePass(kN * kOutputChannels, 0.25f);
        EXPECT_EQ(ALsource_FetchAndMix(onePass.data(), kOutputChannels, gains, kN, *source.currentBuffer, source, device_), produced)
            << row.name;
        for (size_t i = 0; i < onePass.size(); ++i) {
            ASSERT_NEAR(onePass[i], twoPass[i], 1e-6f) << row.name << " at " << i;
        }
    }
}

TEST_F(MixingPaths, GainsSettleWhenNoChannelMovesByMoreThanAFloatStep)
{
    const float from[kMaxSourceChannels] = {0.5f, 0.5f};
    const float same[kMaxSourceChannels] = {0.5f, 0.5f};
    const float moved[kMaxSourceChannels] = {0.5f, 0.6f};
    EXPECT_TRUE(ALsource_GainsSettled(2, 2, from, same, 1024));
    EXPECT_FALSE(ALsource_GainsSettled(2, 2, from, moved, 1024));
    EXPECT_TRUE(ALsource_GainsSettled(2, 2, from, moved, 0)) << "no ramp on a first block";
}

// Every fetched frame is the interpolation of the two samples around its position, bit for bit,
// inside a buffer and across a loop's end, for mono and stereo at several steps.
TEST_F(MixingPaths, FetchInterpolatesEveryFrameBetweenItsTwoSamples)
{
    const Row rows[] = {
        {"mono 44.1 kHz", 1, 3000, 44100, 1.0f, false, 0, 0},
        {"stereo 44.1 kHz from an offset", 2, 3000, 44100, 1.0f, false, 0, 37},
        {"stereo running out", 2, 700, 44100, 1.0f, false, 0, 100},
        {"mono looping a short buffer", 1, 90, 22050, 1.3f, true, 0, 0},
        {"stereo looping, high pitch", 2, 400, 96000, 7.5f, true, 0, 0},
        {"stereo at pitch 0", 2, 500, 48000, 0.0f, true, 0, 10},
    };
    constexpr int kN = 1024;
    for (const Row& row : rows) {
        const ALsource_struct& source = Play(row);
        const ALbuffer_struct& buffer = *source.currentBuffer;
        std::vector<float> fetched(static_cast<size_t>(kN * row.channels));
        const int produced = ALsource_Fetch(fetched.data(), kN, buffer, source, device_);
        const uint64_t step = static_cast<uint64_t>(ALsource_Step(source.pitchFactor, source, buffer, device_));
        const uint64_t frames = static_cast<uint64_t>(row.frames);
        auto sample = [&](uint64_t frame, int c) {
            return static_cast<float>(LittleEndian_Read<int16_t>(buffer.data + 2 * (frame * row.channels + c))) * 0.000030517578f;
        };
        int expectedFrames = kN;
        for (int i = 0; i < kN; ++i) {
            const uint64_t cursor = (uint64_t{row.offset} << kFractionBits) + static_cast<uint64_t>(i) * step;
            uint64_t position = cursor >> kFractionBits;
            if (position >= frames && !row.looping) {
                expectedFrames = i;
                break;
            }
            position %= frames;
            const float weight = static_cast<float>(cursor & kFractionMask) / (1 << kFractionBits);
            for (int c = 0; c < row.channels; ++c) {
                const float s0 = sample(position, c);
                // The last frame has no right-hand neighbour. A looping source blends it into
                // frame 0, and otherwise it is blended with itself and holds its value.
                const float s1 = position + 1 < frames ? sample(position + 1, c) : row.looping ? sample(0, c) : s0;
                // The comparison is exact, so this order of operations matters: s0 + weight * (s1
                // - s0) could round differently in the last bit.
                ASSERT_EQ(fetched[static_cast<size_t>(i * row.channels + c)], (1.0f - weight) * s0 + weight * s1)
                    << row.name << " at frame " << i << " channel " << c;
            }
        }
        EXPECT_EQ(produced, expectedFrames) << row.name;
    }
}
