// Emitters, the listener and the falloff model, read back from the sources and the context.
#include "audio/engine/audio_frame.h"
#include "audio/engine/audio_listener.h"
#include "audio/engine/emitter.h"
#include "audio/engine/sound_asset.h"
#include "audio/engine/voice.h"
#include "audio/layer/al.h"

#include "audio/engine/silent_sound_context.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace zorove_al;

namespace {

// A context with 8 sources, the listener and one looping sound at gain 0.5.
class Emitters : public testing::Test {
protected:
    void SetUp() override
    {
        // The sound's gain is 0.5, so a product of gains that left it out would show in the
        // checks.
        audio_.Open(800, 0.5f, "snd");
        AudioListener_Create();
    }
    void TearDown() override
    {
        AudioListener_Free();
        // The mask and the falloff model outlast a test, so both go back to their defaults, 1 and
        // 0.
        Audio_SetListenerMask(1);
        Audio_SetFalloffModel(0);
        audio_.Close();
    }

    // Plays sound 0 looped, so the voice lasts until a test stops it. Returns -1 when the emitter
    // cannot be used.
    static int PlayOn(int emitter)
    {
        AudioPlayParams params;
        params.InitOnEmitter(emitter, 0, true, 1.0);
        return Audio_PlaySound(params);
    }
    // Reads the layer's own source, so the checks see what was handed down and not what the engine
    // stored. The voice must still hold a source.
    const ALsource_struct& SourceOf(const CNoise* voice) const { return *AL_FindSource(audio_.context, Audio_VoiceSource(voice)); }

    SilentSoundContext audio_;
};

TEST_F(Emitters, TheTableHandsOutTheLowestFreeSlotAndGrowsByEight)
{
    for (int i = 0; i < 5; ++i) EXPECT_EQ(Audio_CreateEmitter(), i);
    Audio_FreeEmitter(2);
    EXPECT_FALSE(Audio_EmitterExists(2));
    // Slot 2 is the only gap among 0 to 4, so it is reused first; the next emitter then goes to 5.
    EXPECT_EQ(Audio_CreateEmitter(), 2);
    EXPECT_EQ(Audio_CreateEmitter(), 5);
    for (int i = 6; i < 9; ++i) EXPECT_EQ(Audio_CreateEmitter(), i);
    const EmitterStats stats = Audio_GetEmitterStats();
    EXPECT_EQ(stats.tableLength, 16) << "the ninth emitter grew the table by 8";
    EXPECT_EQ(stats.records, 9);
    EXPECT_EQ(stats.lastRecord, 8);
    // Slots 9 to 15 are part of the grown table but hold no emitter, so a valid slot index alone
    // does not mean an emitter exists.
    for (int i = 9; i < 16; ++i) EXPECT_FALSE(Audio_EmitterExists(i)) << i;
    EXPECT_FALSE(Audio_EmitterExists(-1));
}

TEST_F(Emitters, GainPitchAndMaskReachTheVoicesPlayingOnIt)
{
    const int e = Audio_CreateEmitter();
    const CNoise* voice = Audio_FindVoice(PlayOn(e));
    ASSERT_NE(voice, nullptr);
    Audio_SetEmitterGain(e, 0.5f);
    // Gain, pitch and mask reach the source at once, with no tick between the call and the check.
    EXPECT_FLOAT_EQ(SourceOf(voice).gainTarget, 0.25f) << "voice 1 x sound 0.5 x emitter 0.5";
    // A negative gain is clamped to 0, while a negative pitch is dropped and the old value stays.
    Audio_SetEmitterGain(e, -1.0f);
    EXPECT_FLOAT_EQ(Audio_GetEmitterGain(e), 0.0f);
    Audio_SetEmitterPitch(e, 2.0f);
    Audio_SetEmitterPitch(e, -1.0f);
    EXPECT_FLOAT_EQ(Audio_GetEmitterPitch(e), 2.0f) << "a negative pitch is ignored";
    EXPECT_FLOAT_EQ(SourceOf(voice).pitch, 2.0f);
    Audio_SetEmitterListenerMask(e, 6);
    EXPECT_EQ(voice->listenerMask, 6);
    EXPECT_EQ(SourceOf(voice).listenerMask, 6);
    // An index without an emitter reads as gain 0, pitch 1 and mask 1.
    EXPECT_FLOAT_EQ(Audio_GetEmitterGain(99), 0.0f);
    EXPECT_FLOAT_EQ(Audio_GetEmitterPitch(99), 1.0f);
    EXPECT_EQ(Audio_GetEmitterListenerMask(99), 1);
}

TEST_F(Emitters, VoicesFollowTheirEmitterAtTheNextTickAndEndedOnesDropOut)
{
    const int e = Audio_CreateEmitter();
    Audio_SetEmitterPosition(e, 10.0f, 20.0f, 0.0f);
    CNoise* voice = Audio_FindVoice(PlayOn(e));
    EXPECT_FLOAT_EQ(SourceOf(voice).position[0], 10.0f) << "a voice starts where its emitter is";
    Audio_SetEmitterPosition(e, 50.0f, 60.0f, 0.0f);
    Audio_SetEmitterVelocity(e, 1.0f, 2.0f, 3.0f);
    // The move is only stored on the emitter so far; the source keeps its old place until the tick
    // copies it over.
    EXPECT_FLOAT_EQ(SourceOf(voice).position[0], 10.0f);
    Audio_Tick();
    EXPECT_FLOAT_EQ(SourceOf(voice).position[0], 50.0f);
    EXPECT_FLOAT_EQ(SourceOf(voice).position[1], 60.0f);
    EXPECT_FLOAT_EQ(SourceOf(voice).velocity[2], 3.0f);
    // Stops the source in the layer, without telling the engine. The next tick notices and undoes
    // the link from both ends: the voice loses its emitter and the emitter's voice slot becomes
    // empty.
    alSourceStop(Audio_VoiceSource(voice));
    Audio_Tick();
    EXPECT_FALSE(voice->active);
    EXPECT_EQ(voice->emitter, nullptr);
    EXPECT_EQ(Audio_GetEmitter(e)->voices[0], nullptr);
    // Sources are freed before sounds, because a buffer that a source still holds could not be
    // deleted and would stay in the context's table.
    Audio_FreeSources();
    Audio_FreeSounds();
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
    EXPECT_TRUE(audio_.context->buffers.empty()) << "the ended voice's source let go of the sound's buffer";
}

TEST_F(Emitters, FreeingAnEmitterFadesItsVoicesAndPlayingOnItIsRefused)
{
    const int e = Audio_CreateEmitter();
    CNoise* voice = Audio_FindVoice(PlayOn(e));
    Audio_FreeEmitter(e);
    // The voice is marked to fade out and is not cut off at once.
    EXPECT_EQ(voice->fadeStop, 1);
    testing::internal::CaptureStdout();
    EXPECT_EQ(PlayOn(e), -1);
    // Index 0 had an emitter that was freed, while 40 lies past the table, so the two refusals
    // print different messages.
    EXPECT_EQ(PlayOn(40), -1);
    const std::string output = testing::internal::GetCapturedStdout();
    EXPECT_NE(output.find("Error: Emitter 0 is inactive\n"), std::string::npos) << output;
    EXPECT_NE(output.find("Error: No emitter found for index 40\n"), std::string::npos) << output;
}

TEST_F(Emitters, TheFalloffModelAppliesToVoicesStartedAfterIt)
{
    struct Row {
        int model;
        int sourceModel;
        const char* message;
    };
    // Pairs each engine model with the value expected on the source. The unknown model 9 gives -1
    // and two messages, yet the voice still starts.
    const Row rows[] = {
        {0, 0, ""},
        {3, AL_LINEAR_DISTANCE, ""},
        {8, AL_RANGED_EXPONENT_DISTANCE, ""},
        {9, -1, "Attempting to set audio falloff to unknown model\nAudio falloff is an unknown model\n"},
    };
    const int e = Audio_CreateEmitter();
    // Set once before the loop: the three distances must reach each new source whatever the model
    // is.
    Audio_SetEmitterFalloff(e, 5.0f, 500.0f, 2.0f);
    for (const Row& row : rows) {
        testing::internal::CaptureStdout();
        Audio_SetFalloffModel(row.model);
        // Each row adds a looping voice and none is stopped. Four rows fit in the 8 sources.
        const CNoise* voice = Audio_FindVoice(PlayOn(e));
        EXPECT_EQ(testing::internal::GetCapturedStdout(), row.message) << row.model;
        ASSERT_NE(voice, nullptr);
        EXPECT_EQ(SourceOf(voice).distanceModel, row.sourceModel) << row.model;
        EXPECT_FLOAT_EQ(SourceOf(voice).referenceDistance, 5.0f);
        EXPECT_FLOAT_EQ(SourceOf(voice).maxDistance, 500.0f);
        EXPECT_FLOAT_EQ(SourceOf(voice).rolloffFactor, 2.0f);
    }
    // Row 8 was the last known model, so the context still holds it after 9 was refused.
    EXPECT_EQ(audio_.context->distanceModel, AL_RANGED_EXPONENT_DISTANCE) << "an unknown model leaves the context's";
}

TEST_F(Emitters, TheListenerMaskAppliesToLaterEmittersOnly)
{
    const int before = Audio_CreateEmitter();
    Audio_SetListenerMask(2);
    const int after = Audio_CreateEmitter();
    // An emitter takes the mask when it is created; the first one keeps 1 although the global mask
    // is now 2.
    EXPECT_EQ(Audio_GetEmitterListenerMask(before), 1);
    EXPECT_EQ(Audio_GetEmitterListenerMask(after), 2);
    EXPECT_EQ(Audio_FindVoice(PlayOn(after))->listenerMask, 2) << "voices take their emitter's mask";
}

TEST_F(Emitters, OnlyListenerZeroExistsAndTheTickHandsItToTheLayer)
{
    Audio_SetListenerPosition(0, 1.0f, 2.0f, 3.0f);
    // A write to listener 1 is dropped. If it reached listener 0, the tick would hand over 9 and
    // not 1.
    Audio_SetListenerPosition(1, 9.0f, 9.0f, 9.0f);
    // The first three numbers are the direction faced, the last three the up vector.
    Audio_SetListenerOrientation(0, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f);
    EXPECT_FLOAT_EQ(audio_.context->listenerPosition[0], 0.0f) << "until the tick";
    Audio_Tick();
    EXPECT_FLOAT_EQ(audio_.context->listenerPosition[0], 1.0f);
    EXPECT_FLOAT_EQ(audio_.context->listenerPosition[2], 3.0f);
    EXPECT_FLOAT_EQ(audio_.context->listenerAt[0], 1.0f);
    EXPECT_FLOAT_EQ(audio_.context->listenerUp[2], 1.0f);
    Audio_SetMasterGain(0, -2.0f);
    EXPECT_FLOAT_EQ(Audio_GetMasterGain(0), 0.0f);
    EXPECT_FLOAT_EQ(audio_.context->listenerGain, 0.0f) << "the master gain reaches the layer at once";
    // With listener 0 at 0.5, the 0 read for listener 1 has to be the answer for a missing
    // listener and not the shared gain.
    Audio_SetMasterGain(0, 0.5f);
    EXPECT_FLOAT_EQ(Audio_GetMasterGain(1), 0.0f);
    EXPECT_EQ(Audio_GetListenerData(1), -1);
    EXPECT_EQ(Audio_GetListenerInfo(1), -1);
    EXPECT_EQ(Audio_GetListenerCount(), 1);
}

}  // namespace
