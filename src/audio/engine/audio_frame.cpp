#include "audio/engine/audio_frame.h"

#include "audio/engine/audio_group.h"
#include "audio/engine/audio_listener.h"
#include "audio/engine/emitter.h"
#include "audio/engine/recording.h"
#include "audio/engine/runtime_sounds.h"
#include "audio/engine/sound_asset.h"
#include "audio/engine/voice.h"
#include "audio/layer/al.h"
#include "audio/layer/audio_bus.h"
#include "audio/streaming/ogg_audio.h"
#include "platform/system/clock.h"

using namespace zorove_al;

namespace {

// A ramp moves only when it is read back into the voices' sources: each tick refreshes them.
void RefreshVoiceGains()
{
    for (int i = 0; i < Audio_VoiceCount(); ++i) {
        CNoise* voice = Audio_GetVoice(i);
        if (!voice->active || voice->fadeStop != 0) {
            continue;
        }
        voice->gain.Update();
        alSourcef(Audio_VoiceSource(voice), AL_GAIN, voice->GetEffectiveGain());
    }
}

}  // namespace

void Audio_Tick()
{
    if (!Audio_Enabled()) {
        return;
    }
    AL_SetAudioTickTime(MicrosecondClock());
    AudioBusManager::RetireFreedBuses();
    AudioGroups_Tick();
    if (const AudioListener* listener = AudioListener_Get()) {
        listener->Update();
    }
    Audio_CheckError("Audio_Tick Start");
    COggAudio::Tick();
    for (int i = 0; i < Audio_SoundCount(); ++i) {
        if (cAudio_Sound* sound = Audio_GetSound(i)) {
            sound->gain.Update();
        }
    }
    // A voice whose fade ends this tick is stopped before the refresh would touch it.
    Audio_TickFades();
    RefreshVoiceGains();
    Audio_UpdateEmitters();
    Audio_DeliverRecordings();
    Audio_TickQueues();
    Audio_CheckError("Audio_Tick End");
}

void Audio_PollStreams()
{
    if (COggAudio::Polling()) {
        COggAudio::Tick();
    }
}
