// Compressed sounds played through the streaming threads and mixed block by block the way the
// output thread mixes: whole plays, loops that never run dry, start offsets, stops, seeks while
// paused and the reported track position. After each block the test waits until the streaming
// thread has refilled what the block retired, so the outcome does not depend on scheduling.
#include "audio/engine/voice.h"
#include "audio/engine/voice_parameters.h"
#include "audio/layer/al.h"
#include "audio/layer/audio_bus.h"
#include "audio/layer/mixer.h"
#include "audio/streaming/ogg_audio.h"
#include "audio/streaming/ogg_channel.h"
#include "platform/system/thread.h"

#include "ogg_fixture_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>

using namespace zorove_al;

namespace {

constexpr int kOggBlock = 1024;
constexpr int kOggRate = 48000;

class OggStreaming : public ::testing::Test {
protected:
    void SetUp() override
    {
        device_.format = AL_FORMAT_STEREO_FLOAT32;
        ALC_InitPanning(&device_);
        context_ = alcCreateContext(&device_);
        alcMakeContextCurrent(context_);
        AudioBusManager::Create();
        AL_SetLastMixTime(0);
        Audio_CreateSources(8);
        COggAudio::Init(4, 8);
    }

    void TearDown() override
    {
        Audio_FreeSources();
        Audio_FreeSounds();
        AudioBusManager::Destroy();
        alGetError();
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(context_);
    }

    // Sound 0 plays the named tone from memory.
    void UseTone(const char* name)
    {
        bytes_ = OggFixture(name);
        Audio_ResizeSounds(1);
        Audio_SetSound(0, OggSound(bytes_, 102), "snd_tone");
    }

    int Play(bool loop, float offset = -1.0f)
    {
        AudioPlayParams params;
        params.InitPlain(0, 1.0, loop);
        params.offset = offset;
        const int id = Audio_PlaySound(params);
        voice_ = Audio_FindVoice(id);
        return id;
    }

    int SourceValue(int param)
    {
        int value = 0;
        alGetSourcei(Audio_VoiceSource(voice_), param, &value);
        return value;
    }

    static bool WaitFor(const std::function<bool()>& done, int milliseconds = 5000)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            SleepMilliseconds(1);
        }
        return true;
    }

    // The streaming thread has refilled and queued again what the last block retired. Once the
    // data has run out a buffer stays out of the queue, which the short wait then passes by.
    void CaughtUp()
    {
        WaitFor(
            [this] {
                const int queued = SourceValue(AL_BUFFERS_QUEUED);
                return SourceValue(AL_BUFFERS_PROCESSED) == 0 &&
                       (queued == 2 || (queued == 0 && SourceValue(AL_SOURCE_STATE) == AL_STOPPED));
            },
            250);
    }

    // The left channel's peak of the next block.
    float MixPeak()
    {
        std::vector<float> out(2 * kOggBlock);
        ALC_MixBlock(&device_, out.data(), kOggBlock, true);
        ALC_AdvanceSources(&device_, kOggBlock);
        float peak = 0.0f;
        for (int i = 0; i < kOggBlock; ++i) {
            peak = std::max(peak, std::fabs(out[2 * static_cast<size_t>(i)]));
        }
        return peak;
    }

    // Mixes blocks until the voice is released or `most` blocks; the blocks that held sound.
    int MixWhilePlaying(int most)
    {
        int sounding = 0;
        for (int i = 0; i < most && voice_->active; ++i) {
            sounding += MixPeak() > 0.2f ? 1 : 0;
            CaughtUp();
            COggAudio::Tick();
        }
        return sounding;
    }

    bool Released()
    {
        return WaitFor([this] {
            COggAudio::Tick();
            return !voice_->active;
        });
    }

    ALCdevice_struct device_;
    ALCcontext_struct* context_ = nullptr;
    std::vector<uint8_t> bytes_;
    CNoise* voice_ = nullptr;
};

TEST_F(OggStreaming, ACompressedSoundPlaysWholeAndItsVoiceIsReleased)
{
    UseTone("mono_440");
    const int id = Play(false);
    ASSERT_TRUE(voice_);
    EXPECT_TRUE(Audio_IsPlaying(id));
    ASSERT_TRUE(WaitFor([this] { return SourceValue(AL_BUFFERS_QUEUED) == 2; }));
    const int sounding = MixWhilePlaying(200);
    // One second of the tone: 46.9 blocks.
    EXPECT_NEAR(sounding, 47, 1);
    EXPECT_TRUE(Released());
    EXPECT_FALSE(Audio_IsPlaying(id));
}

TEST_F(OggStreaming, ALoopingSoundWrapsInsideAPieceAndNeverRunsDry)
{
    UseTone("short_loop");
    Play(true);
    ASSERT_TRUE(WaitFor([this] { return SourceValue(AL_BUFFERS_QUEUED) == 2; }));
    // Four times round the half-second loop.
    EXPECT_EQ(MixWhilePlaying(94), 94);
    EXPECT_TRUE(voice_->active);
    Audio_StopVoice(voice_, true);
    EXPECT_TRUE(voice_->active);
    EXPECT_TRUE(Released());
    EXPECT_EQ(SourceValue(AL_BUFFERS_QUEUED), 0);
}

TEST_F(OggStreaming, AnOffsetPastTheEndEndsAPlayButStartsALoopAgain)
{
    UseTone("short_loop");
    Play(false, 5.0f);
    EXPECT_TRUE(Released());

    Play(true, 5.0f);
    ASSERT_TRUE(WaitFor([this] { return SourceValue(AL_BUFFERS_QUEUED) == 2; }));
    EXPECT_EQ(MixWhilePlaying(10), 10);
}

TEST_F(OggStreaming, AStopBeforeTheThreadsPassReleasesTheVoice)
{
    UseTone("mono_440");
    Play(false);
    Audio_StopVoice(voice_, true);
    EXPECT_TRUE(Released());
    EXPECT_EQ(SourceValue(AL_BUFFERS_QUEUED), 0);
}

// A game end stops the streams' threads before it stops and frees the voices: a streamed voice
// stopped then has no channel left to tell.
TEST_F(OggStreaming, AStreamedVoiceStoppedAfterTheStreamsShutDownIsLeftAlone)
{
    UseTone("mono_440");
    Play(false);
    ASSERT_TRUE(WaitFor([this] { return SourceValue(AL_BUFFERS_QUEUED) == 2; }));
    COggAudio::Shutdown();
    Audio_StopVoice(voice_, true);
    Audio_StopAll(true);
}

TEST_F(OggStreaming, TheTrackPositionFollowsTheMixedFrames)
{
    UseTone("mono_440");
    const int id = Play(false);
    ASSERT_TRUE(WaitFor([this] { return SourceValue(AL_BUFFERS_QUEUED) == 2; }));
    MixWhilePlaying(30);
    EXPECT_NEAR(Audio_GetTrackPos(id), 30.0 * kOggBlock / kOggRate, 0.002);
}

TEST_F(OggStreaming, ASeekWhilePausedMovesTheStreamAndStaysPaused)
{
    UseTone("stereo_330");
    const int id = Play(false);
    ASSERT_TRUE(WaitFor([this] { return SourceValue(AL_BUFFERS_QUEUED) == 2; }));
    MixWhilePlaying(5);
    Audio_PauseVoice(voice_);
    Audio_SetTrackPosition(id, 1.5f);
    // Five blocks left the source inside its second buffer; the seek queues it afresh, still paused.
    ASSERT_TRUE(WaitFor([&] {
        float offset = -1.0f;
        alGetSourcef(Audio_VoiceSource(voice_), AL_SAMPLE_OFFSET, &offset);
        return offset == 0.0f && SourceValue(AL_BUFFERS_QUEUED) == 2 && SourceValue(AL_SOURCE_STATE) == AL_PAUSED;
    }));
    EXPECT_NEAR(Audio_GetTrackPos(id), 1.5f, 0.001f);
    Audio_ResumeVoice(voice_);
    // The half second left: 23.4 blocks.
    EXPECT_NEAR(MixWhilePlaying(200), 24, 1);
    EXPECT_TRUE(Released());
}

}  // namespace
