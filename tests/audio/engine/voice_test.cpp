/*
 * Plays sounds through the engine's voice table and checks which requests get a voice, which voice
 * gives way, and how stopping, pausing and ending show up. A request goes through Play to
 * Audio_PlaySound, which answers a voice id; the id leads to the voice, and the voice to the
 * source whose state and gain the tests read. Engine and source are checked side by side, since a
 * voice can count as stopped while its source still plays. Nothing here mixes a block, so sources
 * end only when stopped, and Audio_Tick stands for the passing of frames.
 */
#include "audio/engine/audio_frame.h"
#include "audio/engine/sound_asset.h"
#include "audio/engine/voice.h"
#include "audio/layer/al.h"
#include "audio/layer/audio_bus.h"

#include <gtest/gtest.h>

#include <vector>

using namespace zorove_al;

namespace {

// Also the number of sources created, so filling the table takes exactly this many plays.
constexpr int kVoices = 128;

// A context with the engine's 128 sources and three sounds: 0 plays from a buffer, 1 belongs to an
// audio group that is not loaded, 2 has no buffer.
class Voices : public testing::Test {
protected:
    void SetUp() override
    {
        context_ = alcCreateContext(nullptr);
        alcMakeContextCurrent(context_);
        int buffer = 0;
        alGenBuffers(1, &buffer);
        // 441 samples at 44100 Hz are 10 ms. That is long enough, because without a mixer the
        // position does not move.
        alBufferData(buffer, AL_FORMAT_MONO16, samples_.data(), static_cast<int>(samples_.size() * 2), 44100);
        Audio_ResizeSounds(3);
        for (int i = 0; i < 3; ++i) {
            auto* sound = new cAudio_Sound;
            sound->gain.Reset(0.5f);
            sound->alBuffer = i == 0 ? buffer : 0;
            // Sounds 1 and 2 both lack a buffer, so the group alone accounts for their different
            // answers in the refusal test.
            sound->group = i == 1 ? 1 : 0;
            Audio_SetSound(i, sound, "snd");
        }
        Audio_CreateSources(kVoices);
    }
    void TearDown() override
    {
        Audio_FreeSources();
        Audio_FreeSounds();
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(context_);
    }

    // Answers the new voice's id, or -1 when the request is refused.
    static int Play(int sound, double priority = 1.0)
    {
        AudioPlayParams params;
        params.InitPlain(sound, priority, false);
        return Audio_PlaySound(params);
    }
    static int State(const CNoise* voice)
    {
        int state = 0;
        // Asks the source itself, not the engine's record, so it works for a voice that already
        // counts as stopped.
        alGetSourcei(Audio_VoiceSource(voice), AL_SOURCE_STATE, &state);
        return state;
    }

    ALCcontext_struct* context_ = nullptr;
    std::vector<int16_t> samples_ = std::vector<int16_t>(441, 0);
};

TEST_F(Voices, AFullTableStealsOnlyForAHigherPriorityTheEarliestLowestVoice)
{
    // The voices are all at priority 5. Another request at 5 is refused, while one at 6 takes slot
    // 0, which holds the earliest of the equals.
    const int first = Play(0, 5.0);
    for (int i = 1; i < kVoices; ++i) EXPECT_EQ(Play(0, 5.0), first + i);
    EXPECT_EQ(Audio_VoiceCount(), kVoices);
    EXPECT_EQ(Play(0, 5.0), -1);
    const int stolen = Play(0, 6.0);
    EXPECT_EQ(stolen, first + kVoices) << "a refused request takes no id";
    EXPECT_EQ(Audio_GetVoice(0)->voiceId, stolen);
    // The slot now carries the new id, so the old one finds nothing; the voice after it is
    // untouched.
    EXPECT_EQ(Audio_FindVoice(first), nullptr);
    EXPECT_TRUE(Audio_IsPlaying(first + 1));
}

TEST_F(Voices, RefusedRequestsTakeNoIdAndStartNothing)
{
    // This play shows where the id counter stands. Three refusals follow, and the next accepted
    // request still gets `before + 1`.
    const int before = Play(0);
    Audio_StopAll(true);
    AudioPlayParams onEmitter;
    onEmitter.InitOnEmitter(0, 0, false, 1.0);
    EXPECT_EQ(Play(7), -1) << "no such sound";
    EXPECT_EQ(Play(1), -1) << "audio group not loaded";
    EXPECT_EQ(Audio_PlaySound(onEmitter), -1) << "no emitters";
    const int unstartable = Play(2);
    EXPECT_EQ(unstartable, before + 1);
    EXPECT_FALSE(Audio_IsPlaying(unstartable)) << "a sound without a buffer takes an id but starts nothing";
    EXPECT_EQ(Play(0), before + 2);
}

TEST_F(Voices, APlainVoicePlaysOnTheListenerAtVoiceTimesSoundGain)
{
    // The bus graph must exist before the play for the source to be put on the main bus, and the
    // comparison has to come before Destroy.
    AudioBusManager::Create();
    AudioPlayParams params;
    params.InitPlain(0, 1.0, true);
    params.gain = 0.5f;
    const int id = Audio_PlaySound(params);
    EXPECT_EQ(AL_FindSource(context_, Audio_VoiceSource(Audio_FindVoice(id)))->bus, AudioBusManager::GetMainBus());
    AudioBusManager::Destroy();
    const ALsource_struct& source = *AL_FindSource(context_, Audio_VoiceSource(Audio_FindVoice(id)));
    EXPECT_EQ(source.state, AL_PLAYING);
    // Voice gain 0.5 x sound gain 0.5.
    EXPECT_FLOAT_EQ(source.gainTarget, 0.25f);
    EXPECT_TRUE(source.relative);
    EXPECT_TRUE(source.looping);
    EXPECT_FLOAT_EQ(source.maxDistance, 100000.0f);
    EXPECT_EQ(source.listenerMask, 1);
}

TEST_F(Voices, AFadeStopIsSilentAtOnceAndStopsTheSourceTwoTicksLater)
{
    const int id = Play(0);
    // Taken before the stop and kept, because the test goes on watching this record and its source
    // after the id has stopped counting as playing.
    CNoise* voice = Audio_FindVoice(id);
    Audio_StopSound(id);
    EXPECT_FALSE(Audio_IsPlaying(id));
    EXPECT_FALSE(Audio_IsPlaying(0));
    // The gain target drops to 0 while the source runs on. This lets the mixer ramp down over a
    // block instead of cutting the sound off.
    EXPECT_FLOAT_EQ(AL_FindSource(context_, Audio_VoiceSource(voice))->gainTarget, 0.0f);
    Audio_Tick();
    EXPECT_EQ(State(voice), AL_PLAYING);
    Audio_Tick();
    EXPECT_EQ(State(voice), AL_STOPPED);
    // The second tick also clears the voice's own state, not just its source.
    EXPECT_FALSE(voice->active);
    EXPECT_EQ(voice->fadeStop, 0);
}

TEST_F(Voices, PauseAndResumeChangeOnlyPlayingOrPausedVoices)
{
    const int id = Play(0);
    CNoise* voice = Audio_FindVoice(id);
    struct Step {
        // One signature serves every step; calls that act on everything ignore the id. The lambdas
        // capture nothing, which is what lets them convert to a function pointer.
        void (*act)(int id);
        int state;
    };
    // The steps run in order on one voice, each starting from the state the last one left.
    // Resuming a playing voice and pausing a paused one change nothing, and a sound id reaches the
    // voice as well as its own id does.
    const Step steps[] = {
        {[](int) { Audio_ResumeAll(); }, AL_PLAYING},
        {[](int v) { Audio_PauseSound(v); }, AL_PAUSED},
        {[](int v) { Audio_PauseSound(v); }, AL_PAUSED},
        {[](int) { Audio_ResumeSound(0); }, AL_PLAYING},
        {[](int) { Audio_PauseAll(); }, AL_PAUSED},
        {[](int v) { Audio_ResumeSound(v); }, AL_PLAYING},
    };
    for (const Step& step : steps) {
        step.act(id);
        EXPECT_EQ(State(voice), step.state);
        EXPECT_EQ(Audio_IsPaused(id), step.state == AL_PAUSED);
        EXPECT_EQ(Audio_IsPaused(0), step.state == AL_PAUSED);
        EXPECT_TRUE(Audio_IsPlaying(id)) << "a paused voice counts as playing";
    }
}

TEST_F(Voices, AnEndedVoiceIsNotPlayingAndItsSlotIsReused)
{
    const int first = Play(0);
    const int second = Play(0);
    CNoise* voice = Audio_FindVoice(first);
    // The engine is not told of this stop, so it has to learn from the source that the voice has
    // ended.
    alSourceStop(Audio_VoiceSource(voice));  // as the mixer does when a sound runs out
    EXPECT_FALSE(Audio_IsPlaying(first));
    // Sound 0 still counts as playing through the second voice.
    EXPECT_TRUE(Audio_IsPlaying(0));
    const int third = Play(0);
    // Two and not three: the third play went into slot 0, which the ended voice had left.
    EXPECT_EQ(Audio_VoiceCount(), 2);
    EXPECT_EQ(Audio_GetVoice(0)->voiceId, third);
    EXPECT_TRUE(Audio_IsPlaying(second));
}

}  // namespace
