// Gains, pitches, play positions and listener masks of sounds and voices, read back from the
// sources they reach.
#include "audio/engine/audio_frame.h"
#include "audio/engine/sound_asset.h"
#include "audio/engine/voice.h"
#include "audio/engine/voice_parameters.h"
#include "audio/layer/al.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace zorove_al;

namespace {

// Fed to the setters below, where not-a-number is mended to 0 or ignored, depending on the value
// being set.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// A context with 8 sources and two one-second sounds at gain 0.5: 0 and 1.
class VoiceParameters : public testing::Test {
protected:
    void SetUp() override
    {
        // The context has no device behind it and the tests mix no block, so they read the values
        // asked of a source from its record and not what a mixer made of them.
        context_ = alcCreateContext(nullptr);
        alcMakeContextCurrent(context_);
        alGenBuffers(1, &buffer_);
        // 8000 samples of 2 bytes at 8000 Hz last exactly one second, so a position in seconds
        // times 8000 is the expected sample offset.
        alBufferData(buffer_, AL_FORMAT_MONO16, samples_.data(), static_cast<int>(samples_.size() * 2), 8000);
        Audio_ResizeSounds(2);
        for (int i = 0; i < 2; ++i) {
            // The raw pointer is handed to the sound table by Audio_SetSound; the fixture keeps no
            // copy and deletes nothing itself.
            auto* sound = new cAudio_Sound;
            sound->gain.Reset(0.5f);
            sound->alBuffer = buffer_;
            Audio_SetSound(i, sound, "snd");
        }
        Audio_CreateSources(8);
    }
    void TearDown() override
    {
        // Sources and sounds go while the context is still current, the reverse of the order in
        // SetUp.
        Audio_FreeSources();
        Audio_FreeSounds();
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(context_);
    }

    // Answers the new voice's id, which the tests pass to the same calls that take a sound id such
    // as 0.
    static int Play(int sound)
    {
        AudioPlayParams params;
        params.InitPlain(sound, 1.0, false);
        return Audio_PlaySound(params);
    }
    // `voiceId` must name a voice that still exists: neither lookup is checked before its result
    // is used. The reference is to the live record, so a later call shows the effect of a later
    // setter.
    const ALsource_struct& SourceOf(int voiceId) const
    {
        return *AL_FindSource(context_, Audio_VoiceSource(Audio_FindVoice(voiceId)));
    }
    // Moves a ramp as if `microseconds` had passed since it was set.
    static void Age(GainRamp& ramp, int64_t microseconds)
    {
        // Both ends move together, which keeps the ramp's length and saves the test from sleeping.
        // A 1000 ms ramp aged by 500000 microseconds is halfway.
        ramp.startTime -= microseconds;
        ramp.endTime -= microseconds;
    }

    ALCcontext_struct* context_ = nullptr;
    int buffer_ = 0;
    std::vector<int16_t> samples_ = std::vector<int16_t>(8000, 0);
};

TEST_F(VoiceParameters, AVoiceGainGlidesAndReachesItsSourceEachTick)
{
    const int id = Play(0);
    EXPECT_FLOAT_EQ(SourceOf(id).gainTarget, 0.5f) << "voice 1 x sound 0.5";
    // The voice glides from 1 to 0.5, so halfway it stands at 0.75 and its source at 0.75 x 0.5 =
    // 0.375. The tolerance of 0.001 covers about 2 ms of real time passing on the voice gain.
    Audio_SoundGain(id, 0.5f, 1000);
    Age(Audio_FindVoice(id)->gain, 500000);
    Audio_Tick();
    EXPECT_NEAR(Audio_GetSoundGain(id), 0.75f, 0.001f);
    EXPECT_NEAR(SourceOf(id).gainTarget, 0.375f, 0.001f);
    // The two halves add up to the full second; from there the target itself is expected, with no
    // interpolation error.
    Age(Audio_FindVoice(id)->gain, 500000);
    Audio_Tick();
    EXPECT_FLOAT_EQ(Audio_GetSoundGain(id), 0.5f) << "the target exactly at the end";
}

TEST_F(VoiceParameters, ASoundGainSetAtOnceChangesEveryPlayingVoiceOfIt)
{
    const int a = Play(0);
    const int b = Play(0);
    const int other = Play(1);
    // Id 0 names the sound, so both of its voices change at once to 1 x 2.0, while the voice of
    // sound 1 keeps its own 0.5.
    Audio_SoundGain(0, 2.0f, 0);
    EXPECT_FLOAT_EQ(SourceOf(a).gainTarget, 2.0f) << "above 1 is accepted";
    EXPECT_FLOAT_EQ(SourceOf(b).gainTarget, 2.0f);
    EXPECT_FLOAT_EQ(SourceOf(other).gainTarget, 0.5f);
    Audio_SoundGain(0, 1.0f, 1000);
    EXPECT_FLOAT_EQ(SourceOf(a).gainTarget, 2.0f) << "a ramp reaches the sources only through the tick";
    // A quarter of the way from 2 to 1 is 1.75. The ramp sits on the sound here and not on a
    // voice.
    Age(Audio_GetSound(0)->gain, 250000);
    Audio_Tick();
    EXPECT_NEAR(SourceOf(a).gainTarget, 1.75f, 0.001f);
}

TEST_F(VoiceParameters, GainsAndPitchesOutsideTheirRangesAreMendedOrKept)
{
    // `gain` is the expected result in both tables, for pitches too.
    struct Row {
        float asked;
        float gain;
    };
    const Row gains[] = {{-1.0f, 0.0f}, {kNaN, 0.0f}, {3.0f, 3.0f}};
    const int id = Play(0);
    for (const Row& row : gains) {
        Audio_SoundGain(id, row.asked, 0);
        EXPECT_FLOAT_EQ(Audio_GetSoundGain(id), row.gain) << row.asked;
    }
    // Pitches are clamped to the two limits, but not-a-number leaves the last pitch in place. The
    // last row therefore depends on the 2.0 row just before it.
    const Row pitches[] = {{0.0f, kLowestPitch}, {1000.0f, kHighestPitch}, {2.0f, 2.0f}, {kNaN, 2.0f}};
    for (const Row& row : pitches) {
        Audio_SoundPitch(0, row.asked);
        EXPECT_FLOAT_EQ(Audio_GetSoundPitch(0), row.gain) << row.asked;
    }
    EXPECT_FLOAT_EQ(SourceOf(id).pitch, 2.0f) << "a sound's pitch reaches its playing voices";
    // The sound's pitch is still 2.0 from the table, so the source gets 2.0 x 1.5 = 3.0.
    Audio_SoundPitch(id, 1.5f);
    EXPECT_FLOAT_EQ(SourceOf(id).pitch, 3.0f) << "sound pitch x voice pitch";
    EXPECT_FLOAT_EQ(Audio_GetSoundPitch(kBufferSoundBase), 1.0f) << "an id naming nothing";
}

TEST_F(VoiceParameters, TrackPositionsStartNewVoicesAndMovePlayingOnes)
{
    Audio_SetTrackPosition(0, 0.25f);
    EXPECT_FLOAT_EQ(Audio_GetTrackPos(0), 0.25f);
    // The sound is one second long, so 1.0 is the first position outside it and the earlier 0.25
    // stays.
    Audio_SetTrackPosition(0, 1.0f);
    EXPECT_FLOAT_EQ(Audio_GetTrackPos(0), 0.25f) << "at the length: ignored";
    Audio_SetTrackPosition(0, kNaN);
    EXPECT_FLOAT_EQ(Audio_GetTrackPos(0), 0.0f) << "not a number: 0";
    Audio_SetTrackPosition(0, 0.5f);
    const int id = Play(0);
    // 0.5 s x 8000 Hz = 4000 samples.
    EXPECT_EQ(SourceOf(id).offset, 4000u) << "a new voice starts at the sound's position";
    EXPECT_FLOAT_EQ(Audio_GetTrackPos(id), 0.5f);
    Audio_SetTrackPosition(id, 0.125f);
    EXPECT_FLOAT_EQ(Audio_GetTrackPos(id), 0.125f);
    EXPECT_FLOAT_EQ(Audio_GetTrackPos(0), 0.5f) << "a sound id reads its start offset, not a voice's";
    EXPECT_FLOAT_EQ(Audio_GetTrackPos(-3), 0.0f);
    // Capturing starts just before the call on a queue id, because the comparison is for the whole
    // output and not a part of it.
    testing::internal::CaptureStdout();
    Audio_SetTrackPosition(kQueueBase, 1.0f);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error: audio_sound_set_track_position not supported on sound queues.\n");
}

TEST_F(VoiceParameters, AVoiceWhoseMaskLacksTheDeviceBitIsMaskedAtItsSource)
{
    const int id = Play(0);
    EXPECT_EQ(Audio_GetVoiceListenerMask(id), 1);
    Audio_SetVoiceListenerMask(id, 2);
    EXPECT_EQ(Audio_GetVoiceListenerMask(id), 2);
    EXPECT_EQ(SourceOf(id).listenerMask, 2);
    // The voice of sound 0 is playing, yet setting by sound id stores nothing, and asking by sound
    // id answers the default 1 and not the voice's 2.
    Audio_SetVoiceListenerMask(0, 4);
    EXPECT_EQ(Audio_GetVoiceListenerMask(0), 1) << "sound ids are ignored";
}

}  // namespace
