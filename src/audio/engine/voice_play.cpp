// Play requests: validation, the choice of a voice (free, finished, new or stolen), binding the
// request to it and starting its source.
#include "audio/engine/voice.h"

#include "audio/engine/audio_chunks.h"
#include "audio/engine/audio_group.h"
#include "audio/engine/emitter.h"
#include "audio/engine/runtime_sounds.h"
#include "audio/engine/sound_asset.h"
#include "audio/engine/voice_table.h"
#include "audio/layer/al.h"
#include "audio/layer/audio_bus.h"
#include "audio/streaming/ogg_audio.h"
#include "core/consoles/console.h"
#include "core/runtime/startup_settings.h"

#include <climits>

using namespace zorove_al;

namespace {

// The first request gets 400001 and the next 400002. The counter has no lock of its own and relies
// on voices being used from the main thread only.
int nextVoiceId = kFirstVoiceId;

int TakeVoiceId()
{
    const int id = nextVoiceId;
    // Ids are never reused within a run; past the largest int the counter starts again.
    nextVoiceId = nextVoiceId == INT_MAX ? kFirstVoiceId : nextVoiceId + 1;
    return id;
}

int PlaySourceState(const CNoise* voice)
{
    int state = AL_INITIAL;
    alGetSourcei(Audio_VoiceSource(voice), AL_SOURCE_STATE, &state);
    return state;
}

int QueuedBuffers(const CNoise* voice)
{
    int queued = 0;
    alGetSourcei(Audio_VoiceSource(voice), AL_BUFFERS_QUEUED, &queued);
    return queued;
}

// The voice a queue's buffers were put on, while it has not started or has stopped playing.
CNoise* QueueVoice(int queueId)
{
    CNoise* voice = Audio_FindVoiceOfSound(queueId);
    if (!voice) {
        return nullptr;
    }
    const int state = PlaySourceState(voice);
    // A queue voice whose source is playing or paused is not handed out again; null then sends the
    // caller on to the general search.
    if (!voice->active || !Audio_GetSound(voice->soundId) || (state != AL_PLAYING && state != AL_PAUSED)) {
        return voice;
    }
    return nullptr;
}

CNoise* FreeOrFinishedVoice()
{
    for (int i = 0; i < Audio_VoiceCount(); ++i) {
        CNoise* voice = Audio_GetVoice(i);
        // A queue's voice holds its buffers until they have played.
        if (Audio_IsQueueId(voice->soundId) && QueuedBuffers(voice) > 0) {
            continue;
        }
        // An inactive entry is taken as it is, since whatever released it has already detached its
        // buffer and emitter.
        if (!voice->active) {
            return voice;
        }
        const int state = PlaySourceState(voice);
        // Voices that have played out are not collected elsewhere in this search; they are found
        // here by their source's state. Streamed voices are excluded, because they are marked
        // active as soon as their stream is asked to start, so the source's state does not show
        // whether they are done.
        if (!voice->oggPlayed && (state == AL_STOPPED || state == AL_INITIAL)) {
            Audio_ReleaseVoice(voice);
            return voice;
        }
    }
    return nullptr;
}

// The earliest voice of lowest priority strictly below `priority`; Ogg voices only for Ogg sounds.
CNoise* VoiceToSteal(float priority, bool ogg)
{
    CNoise* lowest = nullptr;
    for (int i = 0; i < Audio_VoiceCount(); ++i) {
        CNoise* voice = Audio_GetVoice(i);
        // The comparison is strict, so a request never takes a voice of equal priority. With
        // voices at 5, 2 and 2, a request at 3 gets the first of the two at 2, and a request at 2
        // gets none. Fading voices sit at kFadingPriority and so go before ordinary ones.
        if ((voice->oggPlayed && !ogg) || voice->priority >= priority) {
            continue;
        }
        if (!lowest || voice->priority < lowest->priority) {
            lowest = voice;
        }
    }
    return lowest;
}

// Sources are reused from voice to voice, so settings left by the previous sound have to be
// overwritten here. The voice's fields must be bound already, because the effective gain, the
// pitch and the bus are read from them.
void ConfigureSource(const CNoise* voice, const AudioPlayParams& params)
{
    const int source = Audio_VoiceSource(voice);
    alSourcef(source, AL_GAIN, voice->GetEffectiveGain());
    alSourcef(source, AL_PITCH, voice->GetEffectivePitch());
    alSourceSetBus(source, voice->GetBus());
    if (params.kind == 0) {
        alSourcef(source, AL_MAX_DISTANCE, 100000.0f);
        // Relative to the listener at position 0 the sound has no distance and no direction, so it
        // is heard the same wherever the listener is.
        alSourcei(source, AL_SOURCE_RELATIVE, 1);
        alSource3f(source, AL_POSITION, 0.0f, 0.0f, 0.0f);
        alSource3f(source, AL_VELOCITY, 0.0f, 0.0f, 0.0f);
        return;
    }
    // Only kind 2 reads position, velocity and falloff from the emitter; kind 1 takes them from
    // the request and stands still.
    const CEmitter* emitter = params.kind == 2 ? params.emitter : nullptr;
    alSourcef(source, AL_MAX_DISTANCE, emitter ? emitter->falloffMax : params.falloffMax);
    alSourcei(source, AL_SOURCE_RELATIVE, 0);
    if (emitter) {
        alSource3f(source, AL_POSITION, emitter->x, emitter->y, emitter->z);
        alSource3f(source, AL_VELOCITY, emitter->vx, emitter->vy, emitter->vz);
    } else {
        alSource3f(source, AL_POSITION, params.x, params.y, params.z);
        alSource3f(source, AL_VELOCITY, 0.0f, 0.0f, 0.0f);
    }
    alSourcef(source, AL_REFERENCE_DISTANCE, emitter ? emitter->falloffRef : params.falloffRef);
    alSourcef(source, AL_ROLLOFF_FACTOR, emitter ? emitter->falloffFactor : params.falloffFactor);
    alSourcei(source, AL_DISTANCE_MODEL, Audio_GetFalloffModelAL());
}

bool MarkStarted(CNoise* voice, bool started, bool ogg)
{
    if (started) {
        voice->stopped = false;
        voice->oggPlayed = ogg;
        voice->active = true;
    } else if (voice->emitter) {
        voice->emitter->RemoveVoice(voice);
    }
    return started;
}

}  // namespace

void Audio_BindVoice(CNoise* voice, const AudioPlayParams& params)
{
    // A stolen voice may have been in the middle of a fade; without this the next ticks would stop
    // the new sound.
    voice->fadeStop = 0;
    // A fresh id cuts off scripts that still hold the id of the voice's previous sound: their
    // calls no longer find this entry.
    voice->voiceId = TakeVoiceId();
    voice->soundId = params.soundId;
    voice->priority = params.priority;
    voice->loop = params.loop;
    voice->gain.Set(params.gain, 0);
    voice->offset = params.offset;
    voice->pitch = params.pitch;
    voice->listenerMask = params.listenerMask;
    voice->emitter = params.emitter;
    // The emitter is used without a null test, so a request of kind 2 must have passed Validate
    // before it is bound.
    if (params.kind == 2) {
        params.emitter->AddVoice(voice);
    }
    // Comes last because it computes from the fields set above.
    ConfigureSource(voice, params);
}

namespace {

// True when the sound's source was started, or its stream asked to start.
bool StartVoice(cAudio_Sound* sound, CNoise* voice)
{
    if (!Startup.audio) {
        return false;
    }
    // A queue's buffers are on its voice's source already.
    if (sound->isQueue) {
        // The mask is set right before the play call, on each path that starts a source here, so
        // that the start uses this voice's listeners.
        alSetPlayMask(voice->listenerMask);
        alSourcePlay(Audio_VoiceSource(voice));
        return MarkStarted(voice, true, false);
    }
    if (sound->PlaysThroughOgg()) {
        COggAudio::ResolvePath(sound);
        // The -1 passed in means no sync group, while a -1 coming back means the stream could not
        // be started.
        return MarkStarted(voice, COggAudio::PlaySound(sound, voice, -1) != -1, true);
    }
    if (sound->alBuffer <= 0) {
        return MarkStarted(voice, false, false);
    }
    const int source = Audio_VoiceSource(voice);
    alSourcei(source, AL_BUFFER, sound->alBuffer);
    alBufferSetName(sound->alBuffer, sound->fileName.c_str());
    if (const int error = alGetError(); error != AL_NO_ERROR) {
        DebugConsolePrintf("Error setting audio sample buffer %d\n", error);
    }
    alSourcei(source, AL_LOOPING, voice->loop ? 1 : 0);
    // The offset applies to the buffer attached above and is set before the play call, so the
    // sound begins there instead of jumping after it has started.
    alSourcef(source, AL_SEC_OFFSET, voice->GetStartOffset());
    Audio_CheckError("Failed to set track position");
    alSetPlayMask(voice->listenerMask);
    alSourcePlay(source);
    return MarkStarted(voice, true, false);
}

}  // namespace

// Kind, position and falloff are not touched here, which is why the callers reset the whole struct
// first and fill those in themselves. The sound and emitter lookups may come back null; Validate
// deals with that later.
void AudioPlayParams::InitCommon(int id, int emitterAt, double requestPriority, bool loops)
{
    sound = Audio_GetSound(id);
    soundId = id;
    emitterIndex = emitterAt;
    emitter = Audio_GetEmitterSlot(emitterAt);
    loop = loops;
    gain = 1.0f;
    offset = -1.0f;
    pitch = 1.0f;
    priority = static_cast<float>(requestPriority);
    listenerMask = emitter ? emitter->listenerMask : 1;
}

void AudioPlayParams::InitPlain(int id, double requestPriority, bool loops)
{
    *this = AudioPlayParams{};
    InitCommon(id, -1, requestPriority, loops);
}

void AudioPlayParams::InitAtPosition(int id, bool loops, double requestPriority, const AudioPosition& position)
{
    *this = AudioPlayParams{};
    kind = 1;
    x = position.x;
    y = position.y;
    z = position.z;
    falloffRef = position.falloffRef;
    falloffMax = position.falloffMax;
    falloffFactor = position.falloffFactor;
    InitCommon(id, -1, requestPriority, loops);
}

void AudioPlayParams::InitOnEmitter(int emitterAt, int id, bool loops, double requestPriority)
{
    *this = AudioPlayParams{};
    // Position and falloff keep their defaults, as ConfigureSource reads them from the emitter for
    // this kind.
    kind = 2;
    InitCommon(id, emitterAt, requestPriority, loops);
}

bool AudioPlayParams::Validate() const
{
    // With audio off the request is refused without a message. The tests below run in an order
    // where each pointer is checked before it is used, and only the first failure is printed.
    if (!Startup.audio || !Audio_Enabled()) {
        return true;
    }
    if (!sound) {
        DebugConsolePrintf("Error: No sound found for asset index %d\n", soundId);
        return true;
    }
    if (!AudioGroup_IsLoaded(sound->group)) {
        const char* name = Audio_GetNameByIndex(soundId);
        DebugConsolePrintf("Error: Audio group for %s (%d) is not loaded\n", name ? name : "<undefined>", sound->group);
        return true;
    }
    if (kind == 2 && !emitter) {
        DebugConsolePrintf("Error: No emitter found for index %d\n", emitterIndex);
        return true;
    }
    if (kind == 2 && !emitter->active) {
        DebugConsolePrintf("Error: Emitter %d is inactive\n", emitterIndex);
        return true;
    }
    return false;
}

// The factors multiply, so any one of them at 0 silences the voice: 0.5 for the voice, 0.8 for the
// sound, 1 for the emitter and 0.5 for the group give 0.2. A missing sound counts as 1, for its
// group too.
float CNoise::GetEffectiveGain() const
{
    const cAudio_Sound* sound = Audio_GetSound(soundId);
    return gain.Get() * (sound ? sound->gain.Get() : 1.0f) * (emitter ? emitter->gain : 1.0f) *
           (sound ? Audio_GetGroupGain(sound->group) : 1.0f);
}

float CNoise::GetEffectivePitch() const
{
    const cAudio_Sound* sound = Audio_GetSound(soundId);
    return (sound ? sound->pitch : 1.0f) * pitch * (emitter ? emitter->pitch : 1.0f);
}

AudioBus* CNoise::GetBus() const
{
    return emitter ? emitter->bus : AudioBusManager::GetMainBus();
}

float CNoise::GetStartOffset() const
{
    const cAudio_Sound* sound = Audio_GetSound(soundId);
    if (!sound) {
        return 0.0f;
    }
    // Only exactly -1 selects the track position: with a track position of 3, an offset of -1
    // starts at 3 seconds and an offset of 0 at the beginning.
    return offset == -1.0f ? sound->trackPosition : offset;
}

int Audio_PlaySound(const AudioPlayParams& params)
{
    if (params.Validate()) {
        return -1;
    }
    CNoise* voice = Audio_AllocateVoice(params.soundId, params.priority);
    if (!voice) {
        return -1;
    }
    // Reading the error also clears it in OpenAL, so trouble left from finding a voice is not
    // blamed on the start below.
    Audio_CheckError("Before playing sound");
    Audio_BindVoice(voice, params);
    StartVoice(params.sound, voice);
    Audio_CheckError("After playing sound");
    return voice->voiceId;
}

int Audio_PlayInSyncGroup(int group, int soundId)
{
    if (!Startup.audio || !Audio_Enabled()) {
        return -1;
    }
    cAudio_Sound* sound = Audio_GetSound(soundId);
    if (!sound) {
        DebugConsolePrintf("Error: no sound exists for soundid %d\n", soundId);
        return -1;
    }
    if (!sound->PlaysThroughOgg()) {
        DebugConsolePrintf("Error: cannot play uncompressed sounds in a sync group\n");
        return -1;
    }
    if (!AudioGroup_IsLoaded(sound->group)) {
        const char* name = Audio_GetNameByIndex(soundId);
        DebugConsolePrintf("%s: Audio Group %d is not loaded\n", name ? name : "<undefined>", sound->group);
        return -1;
    }
    COggAudio::ResolvePath(sound);
    // No voice is passed, so nothing is taken from the voice table and the returned number is not
    // a voice id.
    return COggAudio::PlaySound(sound, nullptr, group);
}

// The choices run from the least harmful to the most: the queue's own voice, a free or finished
// one, a new entry in the table, and only then one that is still playing. Null means that every
// voice is at least as important as the request or is not allowed for it.
CNoise* Audio_AllocateVoice(int soundId, float priority)
{
    if (!Startup.audio) {
        return nullptr;
    }
    const cAudio_Sound* sound = Audio_GetSound(soundId);
    if (sound && sound->isQueue) {
        if (CNoise* voice = QueueVoice(soundId)) {
            return voice;
        }
    }
    if (CNoise* voice = FreeOrFinishedVoice()) {
        return voice;
    }
    if (CNoise* voice = Audio_AddVoice()) {
        return voice;
    }
    CNoise* voice = VoiceToSteal(priority, sound && sound->PlaysThroughOgg());
    if (voice) {
        // The stop is immediate because the source is needed now. A streamed voice is only
        // released once its channel has ended, which is why VoiceToSteal offers it to streamed
        // sounds alone.
        Audio_StopVoice(voice, true);
    }
    return voice;
}

int Audio_CheckError(const char* label)
{
    const int error = alGetError();
    if (error != AL_NO_ERROR) {
        if (label) {
            DebugConsolePrintf("OpenAL error: %d (%s)\n", error, label);
        } else {
            DebugConsolePrintf("OpenAL error: %d\n", error);
        }
    }
    return error;
}
