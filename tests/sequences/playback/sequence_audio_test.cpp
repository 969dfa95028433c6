// The voices of a sequence's audio keys on the software audio layer: where a new voice starts in
// its sound, in either direction and for either speed type; a head moving on keeps its voice,
// one standing still restarts it, and a paused element re-evaluated by the draw pass stops it.
#include "sequences/playback/sequence_playback_support.h"

#include "audio/engine/audio_listener.h"
#include "audio/engine/silent_sound_context.h"
#include "audio/engine/voice_parameters.h"

namespace {

// Sound 0: two seconds of silence at 8000 samples a second.
class SequenceAudio : public SequencePlayback {
protected:
    void SetUp() override
    {
        SequencePlayback::SetUp();
        audio_.Open(16000, 1.0f, "snd");
        AudioListener_Create();
    }

    void TearDown() override
    {
        CSequenceManager::Clear();  // its voices and emitters go before the sources
        AudioListener_Free();
        audio_.Close();
        SequencePlayback::TearDown();
    }

    // A sequence of length 60 with one audio key of sound 0 over frames [0, 30).
    CSequence* WithAudioKey(int32_t speedType = 0, float speed = 60)
    {
        CSequence* sequence = NewSequence(60, 0, speed, speedType);
        CSequenceBaseTrack* track = Track_Create(TrackType_Audio);
        auto* key = new CAudioTrackKey;
        key->soundIndex = 0;
        AddKey(track->GetKeyframeStore(), 0, 30, key);
        AddTrack(sequence, track);
        return sequence;
    }

    static int32_t VoiceOf(CSequenceInstance* instance)
    {
        int32_t voice = -1;
        instance->activeAudio.ForEach([&](SequenceAudioVoice& entry) { voice = entry.voiceId; });
        return voice;
    }

    SilentSoundContext audio_;
};

TEST_F(SequenceAudio, ANewVoiceStartsWhereTheHeadIsInItsKey)
{
    struct Case {
        const char* name;
        int32_t speedType;
        float speed;
        float direction;
        float head;  // before the update, which moves it one frame
        float seconds;
    };
    const Case cases[] = {
        {"forwards", 0, 60, 1, 5, 6.0f / 60},
        {"backwards, from the key's last frame", 0, 60, -1, 20, (29.0f - 19) / 60},
        {"backwards, inside the key's last frame", 0, 60, -1, 30.5f, 0},
        {"frames per game frame, at the game's speed", 1, 1, 1, 5, 6.0f / 60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CSequenceInstance* instance = Play(WithAudioKey(c.speedType, c.speed), c.head);
        instance->headDirection = c.direction;
        Step();
        const int32_t voice = VoiceOf(instance);
        ASSERT_GE(voice, 0);
        EXPECT_NEAR(Audio_GetTrackPos(voice), c.seconds, 1e-3);
        CSequenceManager::FreeInstance(instance);
        EXPECT_FALSE(Audio_IsPlaying(voice)) << "freeing the instance stops its sounds";
    }
}

TEST_F(SequenceAudio, AMovingHeadKeepsItsVoiceAndAStillOneRestartsIt)
{
    CSequenceInstance* instance = Play(WithAudioKey(), 2);
    Step();
    const int32_t first = VoiceOf(instance);
    ASSERT_GE(first, 0);
    Step();
    Step();
    EXPECT_EQ(VoiceOf(instance), first);
    instance->speedScale = 0;
    Step();
    EXPECT_NE(VoiceOf(instance), first) << "a head that did not advance restarts the voice";
    EXPECT_FALSE(Audio_IsPlaying(first));
}

TEST_F(SequenceAudio, APausedElementReevaluatedByTheDrawPassStopsItsVoice)
{
    CSequenceInstance* instance = Play(WithAudioKey(), 2);
    Step();
    const int32_t voice = VoiceOf(instance);
    ASSERT_GE(voice, 0);
    instance->Pause();
    EXPECT_TRUE(Audio_IsPaused(voice));
    dirty = 1;
    Step(true);
    EXPECT_EQ(VoiceOf(instance), -1);
    EXPECT_FALSE(Audio_IsPlaying(voice));
    EXPECT_EQ(instance->headPosition, 3.0f) << "the draw pass does not move the head";
}

}  // namespace
