// Stopping, pausing and resuming voices, and what scripts ask of them. An id below the voice base
// names a sound (every voice of it); one at or above names a single voice.
#include "audio/engine/emitter.h"
#include "audio/engine/runtime_sounds.h"
#include "audio/engine/sound_asset.h"
#include "audio/engine/voice.h"
#include "audio/layer/al.h"
#include "audio/streaming/ogg_audio.h"
#include "core/consoles/console.h"
#include "core/runtime/startup_settings.h"

using namespace zorove_al;

namespace {

// The state is preset to AL_INITIAL, so a query that writes nothing reads as a source that is
// neither playing nor paused.
int ControlSourceState(const CNoise* voice)
{
    int state = AL_INITIAL;
    alGetSourcei(Audio_VoiceSource(voice), AL_SOURCE_STATE, &state);
    return state;
}

bool PlaysThroughOgg(const CNoise* voice)
{
    const cAudio_Sound* sound = Audio_GetSound(voice->soundId);
    return sound && sound->PlaysThroughOgg();
}

bool Fading(const CNoise* voice)
{
    return voice->fadeStop != 0;
}

// A streamed sound counts whatever its source's state is, so for such a voice the active flag the
// caller tests decides alone. A paused source counts as well.
bool Playable(const CNoise* voice)
{
    const cAudio_Sound* sound = Audio_GetSound(voice->soundId);
    if (!sound) {
        return false;
    }
    const int state = ControlSourceState(voice);
    return sound->PlaysThroughOgg() || state == AL_PLAYING || state == AL_PAUSED;
}

// Calls `act` on the voice an id names, or on every voice of the sound it names.
template <typename Act>
void ForVoicesOf(int id, Act act)
{
    // The two branches reach different voices. Audio_FindVoice skips inactive and fading voices,
    // so a voice id whose voice is fading out matches nothing, while a sound id reaches every
    // table entry that still carries it, released or fading ones included. `act` therefore has to
    // test the voice's state itself.
    if (id >= kVoiceBase) {
        if (CNoise* voice = Audio_FindVoice(id)) {
            act(voice);
        }
        return;
    }
    for (int i = 0; i < Audio_VoiceCount(); ++i) {
        if (Audio_GetVoice(i)->soundId == id) {
            act(Audio_GetVoice(i));
        }
    }
}

template <typename Act>
void ForEveryVoice(Act act)
{
    for (int i = 0; i < Audio_VoiceCount(); ++i) {
        act(Audio_GetVoice(i));
    }
}

void ReportVoiceError(const char* format, const CNoise* voice)
{
    if (const int error = alGetError(); error != AL_NO_ERROR) {
        DebugConsolePrintf(format, voice->soundId, error);
    }
}

bool ControlAudioOn()
{
    return Startup.audio && Audio_Enabled();
}

}  // namespace

// The sound id and voice id stay in the entry after a release, so lookups must not take a matching
// id as proof that the voice is in use.
void Audio_ReleaseVoice(CNoise* voice)
{
    voice->active = false;
    voice->fadeStop = 0;
    voice->stopped = false;
    if (voice->emitter) {
        voice->emitter->RemoveVoice(voice);
    }
    // This comes before the source's buffer is set to 0, because in OpenAL that step empties the
    // source's whole queue.
    Audio_ReleaseQueueBuffers(voice, voice->soundId, true);
    alSourcei(Audio_VoiceSource(voice), AL_BUFFER, 0);
}

void Audio_StopVoice(CNoise* voice, bool immediate)
{
    // A queue's voice can hold buffers before it was ever started, so being inactive does not rule
    // out a stop there.
    if (!Startup.audio || !voice || (!voice->active && !Audio_IsQueueId(voice->soundId))) {
        return;
    }
    if (immediate) {
        voice->stopped = true;
        // A streamed voice is released once its channel has ended.
        if (PlaysThroughOgg(voice)) {
            COggAudio::StopVoice(voice->sourceIndex);
            return;
        }
        alSourceStop(Audio_VoiceSource(voice));
        ReportVoiceError("Error stopping sound %d error code %d\n", voice);
        Audio_ReleaseVoice(voice);
        return;
    }
    // A second fading stop must not set the count back to 1, or repeated calls would keep putting
    // off the end.
    if (Fading(voice)) {
        return;
    }
    // The gain drops to 0 here, and the source then plays on in silence until Audio_TickFades has
    // counted to 3. The very low priority makes the voice the first choice for stealing meanwhile.
    voice->fadeStop = 1;
    voice->gain.Set(0.0f, 0);
    voice->priority = kFadingPriority;
    alSourcef(Audio_VoiceSource(voice), AL_GAIN, voice->GetEffectiveGain());
}

void Audio_StopSound(int id)
{
    if (!ControlAudioOn()) {
        return;
    }
    ForVoicesOf(id, [id](CNoise* voice) {
        // A streamed voice stopped at once stays active until its channel ends. Stopping by sound
        // passes over it, so no fade is started on it.
        if (id >= kVoiceBase || !voice->stopped) {
            Audio_StopVoice(voice, false);
        }
    });
}

void Audio_StopAll(bool immediate)
{
    if (!ControlAudioOn()) {
        return;
    }
    ForEveryVoice([immediate](CNoise* voice) { Audio_StopVoice(voice, immediate); });
}

void Audio_StopGroup(int group)
{
    if (!ControlAudioOn()) {
        return;
    }
    ForEveryVoice([group](CNoise* voice) {
        const cAudio_Sound* sound = Audio_GetSound(voice->soundId);
        if (voice->active && sound && sound->group == group) {
            Audio_StopVoice(voice, false);
        }
    });
}

void Audio_PauseVoice(CNoise* voice)
{
    // The loops over the table also hand in free entries, hence the test of the active flag here.
    if (!voice->active || !Audio_GetSound(voice->soundId)) {
        return;
    }
    if (PlaysThroughOgg(voice)) {
        COggAudio::PauseVoice(voice->sourceIndex);
        return;
    }
    if (ControlSourceState(voice) != AL_PLAYING) {
        return;
    }
    alSourcePause(Audio_VoiceSource(voice));
    ReportVoiceError("Error pausing sound %d error code %d\n", voice);
}

void Audio_PauseSound(int id)
{
    if (ControlAudioOn()) {
        ForVoicesOf(id, Audio_PauseVoice);
    }
}

void Audio_PauseAll()
{
    if (ControlAudioOn()) {
        ForEveryVoice(Audio_PauseVoice);
    }
}

void Audio_ResumeVoice(CNoise* voice)
{
    if (!voice->active || !Audio_GetSound(voice->soundId)) {
        return;
    }
    if (PlaysThroughOgg(voice)) {
        COggAudio::ResumeVoice(voice->sourceIndex, voice);
        return;
    }
    // Only a paused source may go on: in OpenAL, playing a source that is already playing starts
    // it again from the beginning, and a stopped one would be heard anew.
    if (ControlSourceState(voice) != AL_PAUSED) {
        return;
    }
    alSetPlayMask(voice->listenerMask);
    alSourcePlay(Audio_VoiceSource(voice));
    ReportVoiceError("Error resuming sound %d error code %d\n", voice);
}

void Audio_ResumeSound(int id)
{
    if (ControlAudioOn()) {
        ForVoicesOf(id, Audio_ResumeVoice);
    }
}

void Audio_ResumeAll()
{
    if (ControlAudioOn()) {
        ForEveryVoice(Audio_ResumeVoice);
    }
}

bool Audio_IsVoicePlaying(const CNoise* voice)
{
    return voice->active && Playable(voice);
}

bool Audio_IsPlaying(int id)
{
    if (!ControlAudioOn()) {
        return false;
    }
    if (id >= kVoiceBase) {
        const CNoise* voice = Audio_FindVoice(id);
        return voice && Audio_IsVoicePlaying(voice);
    }
    for (int i = 0; i < Audio_VoiceCount(); ++i) {
        const CNoise* voice = Audio_GetVoice(i);
        // Fading voices are left out, so a sound reads as not playing from the moment its stop
        // begins, although its source still runs for up to two ticks.
        if (voice->soundId == id && voice->active && !Fading(voice) && Playable(voice)) {
            return true;
        }
    }
    return false;
}

bool Audio_IsPaused(int id)
{
    if (!ControlAudioOn()) {
        return false;
    }
    bool paused = false;
    // One paused voice is enough: with three voices of a sound, two playing and one paused, the
    // answer is true, and Audio_IsPlaying is true as well.
    ForVoicesOf(id, [&paused](CNoise* voice) { paused = paused || (voice->active && ControlSourceState(voice) == AL_PAUSED); });
    return paused;
}

CNoise* Audio_FindVoice(int voiceId)
{
    for (int i = 0; i < Audio_VoiceCount(); ++i) {
        CNoise* voice = Audio_GetVoice(i);
        if (voice->active && !Fading(voice) && voice->voiceId == voiceId) {
            return voice;
        }
    }
    return nullptr;
}

// Unlike Audio_FindVoice this does not ask for an active voice, since a queue's voice must be
// found before its first start. The result may therefore be a released voice, and the earliest in
// the table wins.
CNoise* Audio_FindVoiceOfSound(int soundId)
{
    for (int i = 0; i < Audio_VoiceCount(); ++i) {
        CNoise* voice = Audio_GetVoice(i);
        if (!Fading(voice) && voice->soundId == soundId) {
            return voice;
        }
    }
    return nullptr;
}

void Audio_TickFades()
{
    ForEveryVoice([](CNoise* voice) {
        if (!Fading(voice)) {
            return;
        }
        // A stop leaves the count at 1, the first tick makes it 2 and the second makes it 3, which
        // stops the voice. A release resets the count to 0, but the stop of a streamed voice
        // returns before any release, so a count still at 3 on the next tick becomes 4 and is
        // cleared while the voice is active.
        ++voice->fadeStop;
        if (voice->fadeStop == 3) {
            Audio_StopVoice(voice, true);
        } else if (voice->fadeStop >= 4 && voice->active) {
            voice->fadeStop = 0;
        }
    });
}
