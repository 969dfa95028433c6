/*
 * Sets and reads the gain, pitch, play position and listener mask of a sound or of one voice,
 * telling them apart by the range the id falls in. Setters store the new value first and then push
 * the product of all factors to the source, because that product is computed from the stored
 * fields. A change to a sound walks the voice table and refreshes the voices playing it. Streamed
 * voices go their own way: their position is worked out from the buffers their channel has used
 * up, and seeks are handed to COggAudio. Lookups by voice id skip inactive and fading voices, so
 * setters then do nothing and getters return a default.
 */
#include "audio/engine/voice_parameters.h"

#include "audio/engine/sound_asset.h"
#include "audio/engine/voice.h"
#include "audio/layer/al.h"
#include "audio/streaming/ogg_audio.h"
#include "audio/streaming/ogg_channel.h"
#include "core/consoles/console.h"
#include "core/runtime/startup_settings.h"

#include <cmath>

using namespace zorove_al;

namespace {

bool ParameterAudioOn()
{
    return Startup.audio && Audio_Enabled();
}

bool IsVoiceId(int id)
{
    return id >= kVoiceBase;
}

bool IsQueueId(int id)
{
    return id >= kQueueBase && id < kStreamBase;
}

// Voices whose source the refresh of a sound's gain or pitch reaches.
bool RefreshableVoice(const CNoise* voice)
{
    // A fading voice was silenced on its source when its stop began. Leaving it out keeps a later
    // gain change from making it audible again.
    return voice->active && voice->fadeStop == 0 && voice->sourceIndex >= 0;
}

// NaN fails every comparison, so it becomes 0 here too.
float NonNegative(float gain)
{
    return gain >= 0.0f ? gain : 0.0f;
}

void RefreshGain(const CNoise* voice)
{
    if (RefreshableVoice(voice)) {
        alSourcef(Audio_VoiceSource(voice), AL_GAIN, voice->GetEffectiveGain());
    }
}

// Frames of the buffers the channel has retired, the source's offset into its current buffer,
// and the position the stream started from.
float StreamPosition(const CNoise* voice, cAudio_Sound* sound)
{
    if (voice->stopped) {
        return 0.0f;
    }
    // The rate may still be unknown here, and it is the divisor below, so it is tested again after
    // this attempt to fill it in.
    if (sound->sampleRate < 1) {
        COggAudio::EnsureSoundInfo(sound);
    }
    float offset = 0.0f;
    alGetSourcef(Audio_VoiceSource(voice), AL_SAMPLE_OFFSET, &offset);
    Audio_CheckError("Audio_GetTrackPos");
    const SOggChannel* channel = COggAudio::FindChannel(voice->sourceIndex, -1);
    if (!channel || sound->sampleRate < 1) {
        return 0.0f;
    }
    int processed = 0;
    alGetSourcei(Audio_VoiceSource(voice), AL_BUFFERS_PROCESSED, &processed);
    // Buffers the source has finished but that are still in its queue are added to those the
    // channel has already counted.
    const int64_t retired = channel->consumed + processed;
    // A frame is one 16-bit sample per channel, so 4 bytes in stereo. Three retired stereo buffers
    // and an offset of 100 give three times a quarter of kOggHalfBytes, plus 100 frames.
    const int64_t frames = kOggHalfBytes / (sound->channels * 2) * retired + static_cast<int64_t>(offset);
    float position = static_cast<float>(static_cast<double>(frames) / sound->sampleRate) +
                     static_cast<float>(channel->startMilliseconds) / 1000.0f;
    // With a length of 10 seconds, a position of 23.5 becomes 3.5 on a looping voice and 10 on any
    // other. The length test keeps std::fmod from dividing by 0.
    if (position > sound->length) {
        position = voice->loop && sound->length > 0.0f ? std::fmod(position, sound->length) : sound->length;
    }
    return position;
}

float VoicePosition(const CNoise* voice)
{
    cAudio_Sound* sound = Audio_GetSound(voice->soundId);
    if (!sound) {
        return 0.0f;
    }
    if (sound->PlaysThroughOgg()) {
        return StreamPosition(voice, sound);
    }
    float seconds = 0.0f;
    alGetSourcef(Audio_VoiceSource(voice), AL_SEC_OFFSET, &seconds);
    return seconds;
}

}  // namespace

void Audio_SoundGain(int id, float gain, int milliseconds)
{
    if (!ParameterAudioOn()) {
        return;
    }
    gain = NonNegative(gain);
    if (IsVoiceId(id)) {
        if (CNoise* voice = Audio_FindVoice(id)) {
            Audio_VoiceGain(voice, gain, milliseconds);
        }
        return;
    }
    cAudio_Sound* sound = Audio_GetSound(id);
    if (!sound) {
        return;
    }
    // With a duration only the sound's ramp is set and no source is touched here; with 0 the
    // voices of the sound are updated within the call.
    if (milliseconds != 0) {
        sound->gain.Set(gain, milliseconds);
    } else {
        Audio_SetSoundGainNow(id, gain);
    }
}

void Audio_VoiceGain(CNoise* voice, float gain, int milliseconds)
{
    if (!Startup.audio) {
        return;
    }
    // Repeated here because the function is also open to callers that hold a voice and never pass
    // through Audio_SoundGain.
    gain = NonNegative(gain);
    if (milliseconds != 0) {
        voice->gain.Set(gain, milliseconds);
        return;
    }
    voice->gain.Set(gain, 0);
    RefreshGain(voice);
}

void Audio_SetSoundGainNow(int soundId, float gain)
{
    cAudio_Sound* sound = Audio_GetSound(soundId);
    if (!sound) {
        return;
    }
    sound->gain.Set(gain, 0);
    for (int i = 0; i < Audio_VoiceCount(); ++i) {
        const CNoise* voice = Audio_GetVoice(i);
        if (voice->soundId == soundId) {
            RefreshGain(voice);
        }
    }
}

// This is the sound's or voice's own factor, not the product that reaches the source.
float Audio_GetSoundGain(int id)
{
    if (!ParameterAudioOn()) {
        return 0.0f;
    }
    if (IsVoiceId(id)) {
        const CNoise* voice = Audio_FindVoice(id);
        return voice ? voice->gain.Get() : 0.0f;
    }
    const cAudio_Sound* sound = Audio_GetSound(id);
    return sound ? sound->gain.Get() : 0.0f;
}

void Audio_SoundPitch(int id, float pitch)
{
    // NaN has to be caught before the clamp: std::fmax returns its other operand for NaN, so the
    // pitch would silently become kLowestPitch.
    if (!ParameterAudioOn() || std::isnan(pitch)) {
        return;
    }
    pitch = std::fmin(std::fmax(pitch, kLowestPitch), kHighestPitch);
    if (IsVoiceId(id)) {
        if (CNoise* voice = Audio_FindVoice(id)) {
            voice->pitch = pitch;
            alSourcef(Audio_VoiceSource(voice), AL_PITCH, voice->GetEffectivePitch());
        }
        return;
    }
    cAudio_Sound* sound = Audio_GetSound(id);
    if (!sound) {
        return;
    }
    sound->pitch = pitch;
    // Each voice keeps its own factor: a sound pitch of 2 on a voice pitched at 0.5 gives an
    // effective pitch of 1.
    for (int i = 0; i < Audio_VoiceCount(); ++i) {
        const CNoise* voice = Audio_GetVoice(i);
        if (voice->soundId == id && RefreshableVoice(voice)) {
            alSourcef(Audio_VoiceSource(voice), AL_PITCH, voice->GetEffectivePitch());
        }
    }
}

float Audio_GetSoundPitch(int id)
{
    if (!ParameterAudioOn()) {
        return 1.0f;
    }
    if (IsVoiceId(id)) {
        const CNoise* voice = Audio_FindVoice(id);
        return voice ? voice->pitch : 1.0f;
    }
    const cAudio_Sound* sound = Audio_GetSound(id);
    return sound ? sound->pitch : 1.0f;
}

// A queue is asked through the earliest voice of it that is not fading; other sound ids give the
// stored start offset, even while voices of that sound play.
float Audio_GetTrackPos(int id)
{
    if (id < 0) {
        return 0.0f;
    }
    const CNoise* voice = nullptr;
    if (IsVoiceId(id)) {
        voice = Audio_FindVoice(id);
    } else if (IsQueueId(id)) {
        voice = Audio_FindVoiceOfSound(id);
    } else {
        const cAudio_Sound* sound = Audio_GetSound(id);
        return sound ? sound->trackPosition : 0.0f;
    }
    return voice ? VoicePosition(voice) : 0.0f;
}

void Audio_SetTrackPosition(int id, float seconds)
{
    seconds = NonNegative(seconds);
    if (IsQueueId(id)) {
        DebugConsolePrintf("Error: audio_sound_set_track_position not supported on sound queues.\n");
        return;
    }
    if (IsVoiceId(id)) {
        CNoise* voice = Audio_FindVoice(id);
        const cAudio_Sound* sound = voice ? Audio_GetSound(voice->soundId) : nullptr;
        if (sound && sound->PlaysThroughOgg()) {
            COggAudio::SeekVoice(voice->sourceIndex, seconds);
        } else if (sound && Audio_IsVoicePlaying(voice)) {
            alSourcef(Audio_VoiceSource(voice), AL_SEC_OFFSET, seconds);
            Audio_CheckError("Set track position failed");
        }
        return;
    }
    cAudio_Sound* sound = id >= 0 ? Audio_GetSound(id) : nullptr;
    // A position at or past the end is ignored and the old one stays: for a sound of 10 seconds,
    // 9.9 is stored and 10 is not. Voices already playing do not move.
    if (sound && seconds < Audio_GetSoundLength(id)) {
        sound->trackPosition = seconds;
    }
}

int Audio_GetVoiceListenerMask(int voiceId)
{
    if (!ParameterAudioOn() || !IsVoiceId(voiceId)) {
        return 1;
    }
    const CNoise* voice = Audio_FindVoice(voiceId);
    return voice ? voice->listenerMask : 1;
}

void Audio_SetVoiceListenerMask(int voiceId, int mask)
{
    if (!ParameterAudioOn() || !IsVoiceId(voiceId)) {
        return;
    }
    if (CNoise* voice = Audio_FindVoice(voiceId)) {
        voice->listenerMask = mask;
        // The play mask is set only when a voice starts or resumes, so a running voice gets the
        // new mask through its source; the stored copy serves the next resume.
        alSourceSetMask(Audio_VoiceSource(voice), mask);
    }
}
