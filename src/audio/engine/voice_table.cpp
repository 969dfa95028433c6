#include "audio/engine/voice_table.h"

#include "audio/engine/runtime_sounds.h"
#include "audio/engine/voice.h"
#include "audio/layer/al.h"
#include "audio/streaming/ogg_audio.h"

#include <memory>
#include <vector>

using namespace zorove_al;

namespace {

// Never destroyed, as every table of this file: the audio threads (mixing, streaming, sync
// groups, group loads, capture) may still read them while the process exits.
auto& voices = *new std::vector<std::unique_ptr<CNoise>>();
auto& sources = *new std::vector<int>();

}  // namespace

void Audio_CreateSources(int count)
{
    Audio_FreeSources();
    sources.resize(static_cast<size_t>(count));
    alGenSources(count, sources.data());
}

void Audio_FreeSources()
{
    // Released voices leave their sources without buffers, so the sounds' buffers can go after.
    Audio_StopAll(true);
    // The streaming threads end before the voices and sources they serve.
    COggAudio::Shutdown();
    Audio_ForgetQueueVoices();
    voices.clear();
    // A deleted source keeps its buffer, and a held buffer cannot be deleted: voices that simply
    // ended still hold their sounds' buffers.
    for (int source : sources) {
        alSourcei(source, AL_BUFFER, 0);
    }
    if (!sources.empty()) {
        alDeleteSources(static_cast<int>(sources.size()), sources.data());
    }
    sources.clear();
}

bool Audio_Enabled()
{
    return !sources.empty();
}

CNoise* Audio_AddVoice()
{
    if (voices.size() >= sources.size()) {
        return nullptr;
    }
    auto voice = std::make_unique<CNoise>();
    voice->sourceIndex = static_cast<int>(voices.size());
    voices.push_back(std::move(voice));
    return voices.back().get();
}

int Audio_VoiceCount()
{
    return static_cast<int>(voices.size());
}

CNoise* Audio_GetVoice(int index)
{
    return voices[static_cast<size_t>(index)].get();
}

int Audio_VoiceSource(const CNoise* voice)
{
    return Audio_SourceId(voice->sourceIndex);
}

int Audio_SourceId(int sourceIndex)
{
    return sources[static_cast<size_t>(sourceIndex)];
}

int Audio_SourceCount()
{
    return static_cast<int>(sources.size());
}
