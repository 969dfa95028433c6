/*
 * Checks how a source's play cursor moves when the device advances by a block. Each test attaches
 * silent buffers to one source, starts it, calls ALC_AdvanceSources and reads the cursor, state
 * and processed count straight from the source's structure. The sample values don't matter, since
 * nothing is mixed here.
 */
#include "audio/layer/al.h"
#include "audio/layer/mixer.h"

#include <gtest/gtest.h>

#include <vector>

using namespace zorove_al;

namespace {

class SourceAdvance : public testing::Test {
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

    int Buffer(int frames, int frequency)
    {
        // One spare sample keeps the vector non-empty even for 0 frames, where alBufferData is
        // skipped and the buffer stays without data.
        samples_.emplace_back(static_cast<size_t>(frames) + 1, 0);
        int id = 0;
        alGenBuffers(1, &id);
        if (frames > 0) alBufferData(id, AL_FORMAT_MONO16, samples_.back().data(), frames * 2, frequency);
        return id;
    }
    ALsource_struct& Source() { return *AL_FindSource(context_, source_); }

    ALCdevice_struct device_;
    ALCcontext_struct* context_ = nullptr;
    int source_ = 0;
    std::vector<std::vector<int16_t>> samples_;
};

TEST_F(SourceAdvance, TheStepFollowsPitchAndTheRateRatio)
{
    alSourcei(source_, AL_BUFFER, Buffer(48000, 44100));
    alSourcePlay(source_);
    EXPECT_EQ(ALsource_Step(Source().appliedPitchFactor, Source(), *Source().currentBuffer, device_), 15052);
    // 1600 * 15052 = 24083200, which is 1469 whole frames of 16384 and a fraction of 15104.
    ALC_AdvanceSources(&device_, 1600);
    EXPECT_EQ(Source().offset, 1469u);
    EXPECT_EQ(Source().fraction, (1600u * 15052u) & kFractionMask);
    alSourcef(source_, AL_PITCH, 2.0f);
    // The whole product is truncated once: 2 * 15052.8 gives 30105, not twice the truncated 15052.
    EXPECT_EQ(ALsource_Step(Source().appliedPitchFactor, Source(), *Source().currentBuffer, device_), 30105);
    alSourcef(source_, AL_PITCH, 256.0f);
    Source().appliedPitchFactor = 1e6f;
    EXPECT_EQ(ALsource_Step(Source().appliedPitchFactor, Source(), *Source().currentBuffer, device_), kLargestStep);
    ALC_AdvanceSources(&device_, 1024);
    EXPECT_EQ(Source().state, AL_STOPPED) << "a huge step runs off the buffer and stops";
}

TEST_F(SourceAdvance, LoopingBuffersWrapAndQueuesMoveOnUntilTheyRunOut)
{
    alSourcei(source_, AL_BUFFER, Buffer(100, 48000));
    alSourcei(source_, AL_LOOPING, 1);
    alSourcePlay(source_);
    ALC_AdvanceSources(&device_, 250);
    EXPECT_EQ(Source().offset, 50u);
    // 50 + 1000050 is an exact multiple of 100, so the cursor lands on the buffer's end, which
    // must count as frame 0.
    ALC_AdvanceSources(&device_, 1'000'050);
    EXPECT_EQ(Source().offset, 0u);
    EXPECT_EQ(Source().state, AL_PLAYING);

    alSourceStop(source_);
    alSourcei(source_, AL_LOOPING, 0);
    alSourcei(source_, AL_BUFFER, 0);
    const int queue[2] = {Buffer(1000, 48000), Buffer(1000, 48000)};
    alSourceQueueBuffers(source_, 2, queue);
    alSourcePlay(source_);
    ALC_AdvanceSources(&device_, 1500);
    EXPECT_EQ(Source().currentBuffer->id, queue[1]);
    EXPECT_EQ(Source().offset, 500u);
    EXPECT_EQ(Source().processedCount, 1);
    // 500 + 600 runs past the second buffer's 1000 frames with nothing queued behind it, so the
    // source stops and rewinds.
    ALC_AdvanceSources(&device_, 600);
    EXPECT_EQ(Source().state, AL_STOPPED);
    EXPECT_EQ(Source().offset, 0u);
    EXPECT_EQ(Source().processedCount, 2);
}

TEST_F(SourceAdvance, ABufferWithoutFramesEndsEvenALoopingSource)
{
    alSourcei(source_, AL_BUFFER, Buffer(0, 48000));
    alSourcei(source_, AL_LOOPING, 1);
    alSourcePlay(source_);
    ALC_AdvanceSources(&device_, 1024);
    EXPECT_EQ(Source().state, AL_STOPPED);
}

TEST_F(SourceAdvance, ALateStartMovesOnlyByTheFramesItMixed)
{
    alSourcei(source_, AL_BUFFER, Buffer(48000, 48000));
    alSourcePlay(source_);
    // Stands for a source that joined partway through the block: only 544 of the 1024 frames were
    // mixed, and the cursor must not pass what was heard.
    Source().framesToMix = 544;
    ALC_AdvanceSources(&device_, 1024);
    EXPECT_EQ(Source().offset, 544u);
    alSourcePause(source_);
    ALC_AdvanceSources(&device_, 1024);
    EXPECT_EQ(Source().offset, 544u) << "paused sources stay";
}

}  // namespace
