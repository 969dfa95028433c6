/*
 * Keeps a table of emitter records and offers calls on them by index. A setter looks up the active
 * record and stores the value; falloff, gain, pitch and listener mask are also pushed at once to
 * the sources of voices in the record's list. Position and velocity are just stored, and
 * Audio_UpdateEmitters must run afterwards for playing sources to move. That same pass drops ended
 * voices, leaving null entries that AddVoice fills again. Bus routing goes through
 * AudioBusManager, which is told when a record is built, reset, freed or destroyed.
 */
#include "audio/engine/emitter.h"

#include "audio/engine/sound_asset.h"
#include "audio/engine/voice.h"
#include "audio/layer/al.h"
#include "audio/layer/audio_bus.h"
#include "core/consoles/console.h"
#include "core/runtime/startup_settings.h"

#include <algorithm>
#include <cmath>
#include <memory>

using namespace zorove_al;

namespace {

constexpr int kTableGrowth = 8;

// Never destroyed: the audio threads (mixing, streaming, sync groups, group loads, capture) may
// still read it while the process exits.
auto& emitters = *new std::vector<std::unique_ptr<CEmitter>>();
int listenerMask = 1;
int falloffModel = 0;

// Model 0 is the layer's "none": no attenuation.
constexpr int kFalloffModels[] = {
    0, AL_INVERSE_DISTANCE, AL_INVERSE_DISTANCE_CLAMPED, AL_LINEAR_DISTANCE, AL_LINEAR_DISTANCE_CLAMPED,
    AL_EXPONENT_DISTANCE, AL_EXPONENT_DISTANCE_CLAMPED, AL_RANGED_INVERSE_DISTANCE, AL_RANGED_EXPONENT_DISTANCE,
};
// Taken from the array, so a model added there widens both range checks below; with nine entries
// the valid numbers are 0 to 8.
constexpr int kFalloffModelCount = static_cast<int>(std::size(kFalloffModels));

bool AudioOn()
{
    return Startup.audio && Audio_Enabled();
}

// Picks the voices a setter may write to at once. A voice with a nonzero fadeStop is passed over,
// so its source keeps its present gain and pitch, and the null test lets callers walk a list with
// gaps.
bool Refreshable(const CNoise* voice)
{
    return voice && voice->active && voice->fadeStop == 0 && voice->sourceIndex >= 0;
}

int SourceState(const CNoise* voice)
{
    // This starting value counts as ended in StillPlays, so a query that writes nothing does not
    // pass for a playing source.
    int state = AL_INITIAL;
    alGetSourcei(Audio_VoiceSource(voice), AL_SOURCE_STATE, &state);
    return state;
}

// The active flag and the sound are tested before the source is asked. A sound that plays through
// Ogg ignores the source state, so its voice lasts until the flag clears or the sound is gone; for
// other sounds a source that is neither playing nor paused ends the voice.
bool StillPlays(const CNoise* voice)
{
    const cAudio_Sound* sound = Audio_GetSound(voice->soundId);
    if (!voice->active || !sound) {
        return false;
    }
    const int state = SourceState(voice);
    return sound->PlaysThroughOgg() || state == AL_PLAYING || state == AL_PAUSED;
}

void ReportEmitterError()
{
    if (const int error = alGetError(); error != AL_NO_ERROR) {
        DebugConsolePrintf("Error updating audio emitter %d\n", error);
    }
}

template <typename Act>
void ForRefreshableVoices(CEmitter* emitter, Act act)
{
    for (CNoise* voice : emitter->voices) {
        if (Refreshable(voice)) {
            act(voice);
        }
    }
}

// A record is built once per slot and then reused. The table holds pointers, so growing it does
// not move the records, and a CEmitter pointer keeps its address until Audio_FreeEmitters.
CEmitter* HandOut(size_t index)
{
    if (!emitters[index]) {
        emitters[index] = std::make_unique<CEmitter>();
    }
    emitters[index]->Reset();
    emitters[index]->active = true;
    return emitters[index].get();
}

}  // namespace

CEmitter::CEmitter()
{
    // The `::` is needed: the member hides the file's variable of the same name, and without it
    // the member would be assigned to itself.
    listenerMask = ::listenerMask;
    AudioBusManager::AttachEmitterToMain(this);
}

CEmitter::~CEmitter()
{
    AudioBusManager::ForgetEmitter(this);
}

// Leaves `active` as it was; HandOut sets it afterwards.
void CEmitter::Reset()
{
    x = y = z = vx = vy = vz = 0.0f;
    falloffRef = 100.0f;
    falloffMax = 100000.0f;
    falloffFactor = 1.0f;
    gain = 1.0f;
    pitch = 1.0f;
    listenerMask = ::listenerMask;
    voices.clear();
    AudioBusManager::AttachEmitterToMain(this);
}

void CEmitter::AddVoice(CNoise* voice)
{
    // Gaps and inactive voices are overwritten first, so the list grows only when each entry holds
    // an active voice.
    for (CNoise*& entry : voices) {
        if (!entry || !entry->active) {
            entry = voice;
            return;
        }
    }
    voices.push_back(voice);
}

void CEmitter::RemoveVoice(CNoise* voice)
{
    // Entries become null instead of being erased, so a loop walking this list at the time keeps
    // valid iterators.
    std::replace(voices.begin(), voices.end(), voice, static_cast<CNoise*>(nullptr));
    voice->emitter = nullptr;
}

void CEmitter::SetBus(AudioBus* target)
{
    bus = target;
    // Unlike the setters that use ForRefreshableVoices, this reaches each non-null entry, stopping
    // voices included, so no source in the list stays on the old bus.
    for (CNoise* voice : voices) {
        if (voice) {
            alSourceSetBus(Audio_VoiceSource(voice), target);
        }
    }
}

int Audio_CreateEmitter()
{
    if (!AudioOn()) {
        return -1;
    }
    for (size_t i = 0; i < emitters.size(); ++i) {
        if (!emitters[i] || !emitters[i]->active) {
            HandOut(i);
            return static_cast<int>(i);
        }
    }
    const size_t index = emitters.size();
    // With 8 slots all active, index is 8, the table grows to 16 and slot 8 is handed out; slots 9
    // to 15 stay null until a later call reaches them.
    emitters.resize(index + kTableGrowth);
    HandOut(index);
    return static_cast<int>(index);
}

CEmitter* Audio_GetEmitterSlot(int index)
{
    return index >= 0 && static_cast<size_t>(index) < emitters.size() ? emitters[static_cast<size_t>(index)].get() : nullptr;
}

CEmitter* Audio_GetEmitter(int index)
{
    CEmitter* emitter = Audio_GetEmitterSlot(index);
    return emitter && emitter->active ? emitter : nullptr;
}

// An index that is not active does nothing, so a second free has no effect until the slot is
// handed out again.
void Audio_FreeEmitter(int index)
{
    CEmitter* emitter = AudioOn() ? Audio_GetEmitter(index) : nullptr;
    if (!emitter) {
        return;
    }
    ForRefreshableVoices(emitter, [](CNoise* voice) { Audio_StopSound(voice->voiceId); });
    emitter->active = false;
    AudioBusManager::AttachEmitterToMain(emitter);
}

bool Audio_EmitterExists(int index)
{
    return AudioOn() && Audio_GetEmitter(index) != nullptr;
}

void Audio_SetEmitterPosition(int index, float x, float y, float z)
{
    if (CEmitter* emitter = AudioOn() ? Audio_GetEmitter(index) : nullptr) {
        emitter->x = x;
        emitter->y = y;
        emitter->z = z;
    }
}

void Audio_SetEmitterVelocity(int index, float vx, float vy, float vz)
{
    if (CEmitter* emitter = AudioOn() ? Audio_GetEmitter(index) : nullptr) {
        emitter->vx = vx;
        emitter->vy = vy;
        emitter->vz = vz;
    }
}

void Audio_SetEmitterFalloff(int index, float ref, float max, float factor)
{
    CEmitter* emitter = AudioOn() ? Audio_GetEmitter(index) : nullptr;
    if (!emitter) {
        return;
    }
    emitter->falloffRef = ref;
    emitter->falloffMax = max;
    emitter->falloffFactor = factor;
    // The test here is StillPlays and not Refreshable, so a voice with a nonzero fadeStop gets the
    // new distances too as long as it still plays.
    for (CNoise* voice : emitter->voices) {
        if (!voice || !StillPlays(voice)) {
            continue;
        }
        const int source = Audio_VoiceSource(voice);
        alSourcef(source, AL_MAX_DISTANCE, max);
        alSourcef(source, AL_REFERENCE_DISTANCE, ref);
        alSourcef(source, AL_ROLLOFF_FACTOR, factor);
        ReportEmitterError();
    }
}

void Audio_SetEmitterGain(int index, float gain)
{
    CEmitter* emitter = AudioOn() ? Audio_GetEmitter(index) : nullptr;
    if (!emitter) {
        return;
    }
    // A NaN fails the comparison and so takes the 0 branch; std::max could let it through,
    // depending on argument order. The store comes before the refresh, so the effective gain is
    // asked for with the new value in place.
    emitter->gain = gain >= 0.0f ? gain : 0.0f;
    ForRefreshableVoices(emitter, [](CNoise* voice) { alSourcef(Audio_VoiceSource(voice), AL_GAIN, voice->GetEffectiveGain()); });
}

void Audio_SetEmitterPitch(int index, float pitch)
{
    CEmitter* emitter = AudioOn() ? Audio_GetEmitter(index) : nullptr;
    // Written as a negated comparison so that a NaN is refused along with negative values; `pitch
    // < 0.0f` would let it pass.
    if (!emitter || !(pitch >= 0.0f)) {
        return;
    }
    emitter->pitch = pitch;
    ForRefreshableVoices(emitter, [](CNoise* voice) { alSourcef(Audio_VoiceSource(voice), AL_PITCH, voice->GetEffectivePitch()); });
}

float Audio_GetEmitterGain(int index)
{
    const CEmitter* emitter = AudioOn() ? Audio_GetEmitter(index) : nullptr;
    return emitter ? emitter->gain : 0.0f;
}

float Audio_GetEmitterPitch(int index)
{
    const CEmitter* emitter = AudioOn() ? Audio_GetEmitter(index) : nullptr;
    // Without an emitter the pitch reads as the neutral 1, whereas the gain reads as 0.
    return emitter ? emitter->pitch : 1.0f;
}

void Audio_GetEmitterPosition(int index, float out[3])
{
    const CEmitter* emitter = AudioOn() ? Audio_GetEmitter(index) : nullptr;
    out[0] = emitter ? emitter->x : 0.0f;
    out[1] = emitter ? emitter->y : 0.0f;
    out[2] = emitter ? emitter->z : 0.0f;
}

void Audio_GetEmitterVelocity(int index, float out[3])
{
    const CEmitter* emitter = AudioOn() ? Audio_GetEmitter(index) : nullptr;
    out[0] = emitter ? emitter->vx : 0.0f;
    out[1] = emitter ? emitter->vy : 0.0f;
    out[2] = emitter ? emitter->vz : 0.0f;
}

int Audio_GetEmitterListenerMask(int index)
{
    const CEmitter* emitter = AudioOn() ? Audio_GetEmitter(index) : nullptr;
    return emitter ? emitter->listenerMask : 1;
}

void Audio_SetEmitterListenerMask(int index, int mask)
{
    CEmitter* emitter = AudioOn() ? Audio_GetEmitter(index) : nullptr;
    if (!emitter) {
        return;
    }
    emitter->listenerMask = mask;
    // The mask goes to the voice as well as its source, so the two agree.
    ForRefreshableVoices(emitter, [mask](CNoise* voice) {
        voice->listenerMask = mask;
        alSourceSetMask(Audio_VoiceSource(voice), mask);
    });
}

void Audio_SetEmitterBus(int index, AudioBus* bus)
{
    CEmitter* emitter = AudioOn() ? Audio_GetEmitter(index) : nullptr;
    // Membership is checked before attaching, so a pointer the manager does not hold leaves the
    // routing unchanged.
    if (emitter && AudioBusManager::Contains(bus)) {
        AudioBusManager::AttachEmitter(emitter, bus);
    }
}

AudioBus* Audio_GetEmitterBus(int index)
{
    const CEmitter* emitter = AudioOn() ? Audio_GetEmitter(index) : nullptr;
    return emitter ? emitter->bus : nullptr;
}

// Compares pointers without following them, and works from the table even with audio off.
std::vector<int> Audio_GetBusEmitters(const AudioBus* bus)
{
    std::vector<int> indices;
    for (size_t i = 0; i < emitters.size(); ++i) {
        if (emitters[i] && emitters[i]->active && emitters[i]->bus == bus) {
            indices.push_back(static_cast<int>(i));
        }
    }
    return indices;
}

// Counts records whether active or not, unlike AudioEmitter_Usage. After emitters 0, 1 and 2 are
// made and 2 is freed, this gives 3 records with the last at 2, while the usage call gives 2 live
// with the highest at 1.
EmitterStats Audio_GetEmitterStats()
{
    EmitterStats stats;
    stats.tableLength = static_cast<int>(emitters.size());
    for (size_t i = 0; i < emitters.size(); ++i) {
        if (emitters[i]) {
            ++stats.records;
            stats.lastRecord = static_cast<int>(i);
        }
    }
    return stats;
}

int32_t AudioEmitter_Usage(int32_t* highest, int32_t* size)
{
    int32_t live = 0;
    *highest = -1;
    *size = int32_t(emitters.size());
    for (size_t i = 0; i < emitters.size(); ++i) {
        if (!emitters[i] || !emitters[i]->active) continue;
        ++live;
        *highest = int32_t(i);
    }
    return live;
}

void Audio_UpdateEmitters()
{
    for (const std::unique_ptr<CEmitter>& emitter : emitters) {
        if (!emitter || !emitter->active) {
            continue;
        }
        // Taken by reference so that the null written below lands in the list itself.
        for (CNoise*& voice : emitter->voices) {
            if (!voice) {
                continue;
            }
            if (!StillPlays(voice)) {
                // The voice's flags and its link back are cleared together with the list entry, so
                // neither side still refers to the other.
                voice->active = false;
                voice->fadeStop = 0;
                voice->stopped = false;
                voice->emitter = nullptr;
                voice = nullptr;
                continue;
            }
            const int source = Audio_VoiceSource(voice);
            alSource3f(source, AL_POSITION, emitter->x, emitter->y, emitter->z);
            alSource3f(source, AL_VELOCITY, emitter->vx, emitter->vy, emitter->vz);
            ReportEmitterError();
        }
    }
}

void Audio_FreeEmitters()
{
    emitters.clear();
}

int Audio_GetListenerMask()
{
    return listenerMask;
}

void Audio_SetListenerMask(int mask)
{
    listenerMask = mask;
}

void Audio_SetFalloffModel(int model)
{
    if (!Startup.audio) {
        return;
    }
    // Stored before the range check: after a call with 9, Audio_GetFalloffModel returns 9 and
    // Audio_GetFalloffModelAL returns -1, while alDistanceModel is not called.
    falloffModel = model;
    if (model < 0 || model >= kFalloffModelCount) {
        DebugConsolePrintf("Attempting to set audio falloff to unknown model\n");
        return;
    }
    alDistanceModel(kFalloffModels[model]);
}

int Audio_GetFalloffModel()
{
    return falloffModel;
}

int Audio_GetFalloffModelAL()
{
    if (falloffModel < 0 || falloffModel >= kFalloffModelCount) {
        DebugConsolePrintf("Audio falloff is an unknown model\n");
        // Distinct from model 0, which is known and returns 0 from the table.
        return -1;
    }
    return kFalloffModels[falloffModel];
}
