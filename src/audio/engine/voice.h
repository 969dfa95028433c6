// Voices: one playing instance of a sound each. Voice i of the voice table plays through source i
// of the engine's source array for as long as that array exists; the table only grows, up to the
// voice limit. A play request is validated, given a free, finished, new or stolen voice, bound
// (taking the next voice id) and started. Stops are immediate or fade to silence over two ticks.
// Main thread only; the sources are shared with the mixer under the audio layer's lock.
#pragma once

#include "audio/engine/gain_ramp.h"

#include <cstdint>

class KWObjectBase;
struct cAudio_Sound;
struct CEmitter;
namespace zorove_al {
class AudioBus;
}

constexpr int kFirstVoiceId = 400001;
constexpr float kFadingPriority = -1e9f;

struct CNoise {
    bool active = false;
    int32_t fadeStop = 0;  // 0, or the step of a stop with fade (1 to 3)
    bool oggPlayed = false;
    bool stopped = false;
    int32_t sourceIndex = -1;
    int32_t voiceId = 0;
    int32_t soundId = 0;
    float priority = 1.0f;
    bool loop = false;
    GainRamp gain;
    float offset = 0.0f;  // seconds; -1 takes the sound's track position
    float pitch = 1.0f;
    int32_t listenerMask = 1;
    CEmitter* emitter = nullptr;

    CNoise() { gain.Reset(1.0f); }
    // Voice gain × sound gain × emitter gain × group gain.
    float GetEffectiveGain() const;
    // Sound pitch × voice pitch × emitter pitch.
    float GetEffectivePitch() const;
    // The emitter's bus, or the main bus.
    zorove_al::AudioBus* GetBus() const;
    // Seconds: the voice's offset, or the sound's track position for -1; 0 without a sound.
    float GetStartOffset() const;
};

// Where a sound of kind 1 plays and how it falls off.
struct AudioPosition {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float falloffRef = 0.0f;
    float falloffMax = 1.0f;
    float falloffFactor = 1.0f;
};

struct AudioPlayParams {
    int32_t kind = 0;  // 0 plain, 1 at a position, 2 on an emitter
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float falloffRef = 0.0f;
    float falloffMax = 1.0f;
    float falloffFactor = 1.0f;
    cAudio_Sound* sound = nullptr;
    int32_t soundId = 0;
    CEmitter* emitter = nullptr;
    int32_t emitterIndex = -1;
    float priority = 0.0f;
    bool loop = false;
    float gain = 1.0f;
    float offset = -1.0f;
    float pitch = 1.0f;
    int32_t listenerMask = 1;

    void InitCommon(int soundId, int emitterIndex, double priority, bool loop);
    void InitPlain(int soundId, double priority, bool loop);
    void InitAtPosition(int soundId, bool loop, double priority, const AudioPosition& position);
    void InitOnEmitter(int emitterIndex, int soundId, bool loop, double priority);
    // From the option struct of audio_play_sound_ext; keys holding no number keep their defaults.
    void FromStruct(KWObjectBase* options);
    // True when the request must be refused; prints why on the debug console.
    bool Validate() const;
};

// Makes the engine's source array and sets the voice limit to its size; until it exists audio is
// not enabled and every voice operation does nothing.
void Audio_CreateSources(int count);
// Frees the voices, then the sources.
void Audio_FreeSources();
bool Audio_Enabled();

int Audio_PlaySound(const AudioPlayParams& params);
// The sound's member index in the sync group, or -1.
int Audio_PlayInSyncGroup(int group, int soundId);
CNoise* Audio_AllocateVoice(int soundId, float priority);
// Takes the next voice id for the request and sets the voice's source up for it.
void Audio_BindVoice(CNoise* voice, const AudioPlayParams& params);
void Audio_ReleaseVoice(CNoise* voice);
void Audio_StopVoice(CNoise* voice, bool immediate);
void Audio_StopSound(int id);
void Audio_StopAll(bool immediate);
void Audio_StopGroup(int group);
void Audio_PauseVoice(CNoise* voice);
void Audio_PauseSound(int id);
void Audio_PauseAll();
void Audio_ResumeVoice(CNoise* voice);
void Audio_ResumeSound(int id);
void Audio_ResumeAll();
bool Audio_IsVoicePlaying(const CNoise* voice);
bool Audio_IsPlaying(int id);
bool Audio_IsPaused(int id);
CNoise* Audio_FindVoice(int voiceId);
CNoise* Audio_FindVoiceOfSound(int soundId);
int Audio_CheckError(const char* label);
// Counts the fade of every voice stopping with fade: the step that reaches 3 stops it.
void Audio_TickFades();

int Audio_VoiceCount();
CNoise* Audio_GetVoice(int index);
// The audio layer's id of voice i's source.
int Audio_VoiceSource(const CNoise* voice);
