/*
 * Drives the block mixer by hand and compares its output sample by sample with worked-out values.
 * A test attaches a constant buffer to the fixture's source, plays it and calls Mix, which mixes a
 * block and then advances the sources; a constant input means that every change in the output
 * comes from gain, panning or start time. The device writes into the test's own memory, so nothing
 * runs in real time except the last test, which mixes on a second thread. The last mix time and
 * the audio tick time are shared by the whole layer and decide where in a block a source begins.
 */
#include "audio/layer/al.h"
#include "audio/layer/audio_bus.h"
#include "audio/layer/mixer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

using namespace zorove_al;

namespace {

constexpr int kMixerFrames = 1024;

// A 48 kHz float stereo device with its bus graph and a context, mixed block by block by the test.
class BlockMixer : public testing::Test {
protected:
    void SetUp() override
    {
        device_.format = AL_FORMAT_STEREO_FLOAT32;
        // The device's format is set before its panning is prepared and before a context is built
        // on it.
        ALC_InitPanning(&device_);
        context_ = alcCreateContext(&device_);
        alcMakeContextCurrent(context_);
        AudioBusManager::Create();
        // Source starts are measured from this time, so a value left by an earlier test would
        // shift them.
        AL_SetLastMixTime(0);
        alGenSources(1, &source_);
    }
    void TearDown() override
    {
        AudioBusManager::Destroy();
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(context_);
    }

    // A constant 16-bit buffer of `channels` channels holding `value`.
    int Constant(int channels, float value, int frames = 48000)
    {
        // Kept in `storage_` so the samples live as long as the fixture. Growing the outer vector
        // moves the inner ones without moving their samples. `value` must stay below 1: 0.5 gives
        // 16384, but 1.0 would give 32768, one more than fits.
        std::vector<int16_t>& samples =
            storage_.emplace_back(static_cast<size_t>(frames * channels), static_cast<int16_t>(value * 32768.0f));
        int id = 0;
        alGenBuffers(1, &id);
        alBufferData(id, channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16, samples.data(),
                     static_cast<int>(samples.size() * 2), 48000);
        return id;
    }
    std::vector<float> Mix()
    {
        // No test expects -9, so a frame the mixer fails to write stands out from silence.
        std::vector<float> out(2 * kMixerFrames, -9.0f);
        ALC_MixBlock(&device_, out.data(), kMixerFrames, true);
        // Mixing and moving the sources on are separate steps; without this one the next block
        // would start at the same place again.
        ALC_AdvanceSources(&device_, kMixerFrames);
        return out;
    }
    ALsource_struct& Source() { return *AL_FindSource(context_, source_); }

    ALCdevice_struct device_;
    ALCcontext_struct* context_ = nullptr;
    int source_ = 0;
    std::vector<std::vector<int16_t>> storage_;
};

TEST_F(BlockMixer, WithoutABusGraphTheBlockIsSilence)
{
    AudioBusManager::Destroy();
    EXPECT_EQ(Mix(), std::vector<float>(2 * kMixerFrames, 0.0f));
}

TEST_F(BlockMixer, APlainStereoSoundOnTheListenerIsThreeDecibelsDownOnEachSide)
{
    alSourcei(source_, AL_BUFFER, Constant(2, 0.5f));
    alSourcei(source_, AL_SOURCE_RELATIVE, 1);
    alSourcePlay(source_);
    // 0.5 x 0.7071 is about 0.3536 on either side.
    for (float value : Mix()) EXPECT_NEAR(value, 0.5f * 0.70710678f, 1e-5f);
}

TEST_F(BlockMixer, ASourceStartedBetweenBlocksBeginsInsideTheNextOne)
{
    AL_SetLastMixTime(5'000'000);
    // 10000 microseconds after the last mix is 480 frames at 48 kHz. The tick time has to be set
    // before the play, which stamps it on the source.
    AL_SetAudioTickTime(5'010'000);
    alSourcei(source_, AL_BUFFER, Constant(1, 0.5f));
    alSourcei(source_, AL_SOURCE_NO_SPATIALISATION, 1);
    alSourcePlay(source_);
    const std::vector<float> out = Mix();
    for (int frame = 0; frame < kMixerFrames; ++frame) {
        EXPECT_EQ(out[2 * frame], frame < 480 ? 0.0f : 0.5f) << frame;
    }
    // The source used up just the 544 frames that were heard, not the whole block.
    EXPECT_EQ(Source().offset, static_cast<uint32_t>(kMixerFrames - 480));
}

TEST_F(BlockMixer, GainChangesRampAcrossOneBlockAndAFadeEndsInSilence)
{
    alSourcei(source_, AL_BUFFER, Constant(1, 0.5f));
    alSourcei(source_, AL_SOURCE_NO_SPATIALISATION, 1);
    alSourcePlay(source_);
    for (float value : Mix()) EXPECT_EQ(value, 0.5f) << "the first block applies its gain at once";
    alSourcef(source_, AL_GAIN, 0.25f);
    const std::vector<float> ramp = Mix();
    // The gain falls by 0.75 on a sample of 0.5, so 0.375 is spread over 1024 frames, about
    // 0.00037 a frame. A larger step would be heard as a click.
    const float slope = 0.5f * 0.75f / kMixerFrames;
    // The ramp starts from the last block's level and not from the new one.
    EXPECT_EQ(ramp[0], 0.5f);
    for (int frame = 1; frame < kMixerFrames; ++frame) {
        const float step = ramp[2 * (frame - 1)] - ramp[2 * frame];
        EXPECT_GE(step, 0.0f);
        EXPECT_LE(step, slope + 1e-6f) << frame;
    }
    for (float value : Mix()) EXPECT_NEAR(value, 0.125f, 1e-6f);
    alSourcef(source_, AL_GAIN, 0.0f);
    // This block carries the ramp down to 0; silence is expected from the one after.
    Mix();
    for (float value : Mix()) EXPECT_EQ(value, 0.0f);
}

TEST_F(BlockMixer, SixteenBitBlocksAndTheMainThreadPlayingWhileAnotherThreadMixes)
{
    // The format changes before the second thread exists, so no block is under way.
    device_.format = AL_FORMAT_STEREO16;
    alSourcei(source_, AL_BUFFER, Constant(1, 0.5f, 4800));
    alSourcei(source_, AL_LOOPING, 1);
    std::atomic<bool> done{false};
    std::thread mixer([&] {
        std::vector<int16_t> out(2 * kMixerFrames);
        while (!done.load()) {
            ALC_MixBlock(&device_, out.data(), kMixerFrames, true);
            ALC_AdvanceSources(&device_, kMixerFrames);
        }
    });
    // Plays, gain changes and stops come at arbitrary points of the other thread's blocks. The
    // last round, i = 299, leaves the gain at 1.0, which the final check needs.
    for (int i = 0; i < 300; ++i) {
        alSourcePlay(source_);
        alSourcef(source_, AL_GAIN, static_cast<float>(i % 3) * 0.5f);
        alSourceStop(source_);
    }
    alSourcePlay(source_);
    done.store(true);
    // Once the thread is joined, the block below is mixed by this thread alone. The looping source
    // is still playing, so its first sample must be above 0.
    mixer.join();
    std::vector<int16_t> out(2 * kMixerFrames);
    ALC_MixBlock(&device_, out.data(), kMixerFrames, true);
    EXPECT_GT(out[0], 0);
}

}  // namespace
