#include "audio/engine/audio_engine.h"

#include "audio/engine/audio_chunks.h"
#include "audio/engine/audio_group.h"
#include "audio/engine/audio_listener.h"
#include "audio/engine/emitter.h"
#include "audio/engine/recording.h"
#include "audio/engine/runtime_sounds.h"
#include "audio/engine/sound_asset.h"
#include "audio/engine/video_sound.h"
#include "audio/engine/voice.h"
#include "audio/layer/al.h"
#include "audio/layer/audio_bus.h"
#include "audio/layer/device_open.h"
#include "audio/streaming/ogg_audio.h"
#include "core/consoles/console.h"
#include "core/runtime/startup_settings.h"
#include "gfx/device/debug_overlay.h"
#include "io/async/async_requests.h"
#include "stdlib/containers/ds_map_producers.h"

#include <algorithm>

using namespace zorove_al;

namespace {

constexpr int kSystemStatusEvent = 75;
constexpr int kStreamingThreads = 4;

int channelCount = kDefaultChannelCount;

}  // namespace

void Audio_Init(bool enabledByOptions)
{
    if (!Startup.audio || !enabledByOptions) {
        return;
    }
    ALC_OpenDefault(nullptr, nullptr);
    Audio_CheckError("Initialising AL");
    if (!AudioBusManager::GetMainBus()) {
        AudioBusManager::Create();
    }
    Audio_GenerateSources(kDefaultChannelCount);
    alDistanceModel(AL_INVERSE_DISTANCE);
    AudioListener_Create();
    Audio_CheckError("Audio_Init");
    VideoSound_Install();
}

void Audio_GenerateSources(int count)
{
    channelCount = count;
    Audio_CreateSources(count);
    Audio_CheckError("Generating AL sources");
    COggAudio::Init(kStreamingThreads, count);
}

void Audio_SetChannelCount(int count)
{
    if (!Audio_Enabled()) {
        return;
    }
    count = std::min(std::max(count, 2), kMostChannels);
    count = (count + 3) / 4 * 4;
    if (count == channelCount) {
        return;
    }
    DebugConsolePrintf("Audio setting channel count to %d\n", count);
    Audio_FreeSources();
    Audio_GenerateSources(count);
}

int Audio_GetChannelCount()
{
    return channelCount;
}

void Audio_Shutdown()
{
    if (!Audio_Enabled()) {
        return;
    }
    VideoSound_Uninstall();
    // The device thread mixes the sources, which read the sounds' samples in the game data
    // image: the sources go first, then the context and the device, whose close joins the thread.
    Audio_FreeSources();
    Audio_CheckError("Deleting AL sources");
    // A group's loader thread makes buffers in the context, so it ends before the context does.
    AudioGroups_Free();
    Audio_FreeRuntimeSounds();
    ALC_CloseDefault();
    Audio_FreeRecordings();
    AudioListener_Free();
    Audio_FreeEmitters();
    Audio_FreeSounds();
    AudioBusManager::Destroy();
    channelCount = kDefaultChannelCount;
}

void Audio_StopThreads()
{
    if (!Audio_Enabled()) return;
    // The order of Audio_Shutdown: the streams stop while the context they queue into lives.
    COggAudio::Shutdown();
    AudioGroups_Free();
    ALC_CloseDefault();
    Audio_FreeRecordings();
}

int Audio_IsAvailable()
{
    return Audio_Enabled() ? 1 : 0;
}

void Audio_PostSystemStatus()
{
    const DsMapEntry entries[] = {{"event_type", 0.0, "audio_system_status"}, {"status", 0.0, "available"}};
    PostAsyncAnnouncement(CreateDsMap(entries), kSystemStatusEvent);
}

void Audio_SetDebug(bool on)
{
    DebugOverlay_Flags = on ? 0x10 : 0;
}

int Audio_CreateSyncGroup(bool looping)
{
    // Shutdown ends the groups' threads only for an engine that started.
    if (!Audio_Enabled()) {
        return -1;
    }
    const int group = COggAudio::CreateSyncGroup(looping);
    Audio_CheckError("Audio_CreateSyncGroup");
    return group;
}

void Audio_SetSyncGroupDebug(int group)
{
    DebugOverlay_Flags = group == -1 ? 0 : 0x20;
    COggAudio::SetDebugSyncGroup(group);
}

int Audio_GetOutputChannels()
{
    const ALCcontext_struct* context = alcGetCurrentContext();
    return context && context->device ? context->device->outputChannels : 2;
}

int Audio_GetSampleRate()
{
    const ALCcontext_struct* context = alcGetCurrentContext();
    return context && context->device ? context->device->frequency : 48000;
}
