#include "audio/layer/audio_bus.h"

#include "platform/system/critical_section.h"

#include <algorithm>

namespace zorove_al {

namespace {

// Exists before main and is never destroyed: the device thread may mix while the process ends.
constinit CriticalSection mixerMutex;

// The main bus keeps one address for the whole process, so the bus pointers that sources keep
// stay valid across a shutdown and a new start.
AudioBus mainBus;
AudioBuffer scratch;
bool created = false;

}  // namespace

void AudioBuffer::Prepare(int channels, int frames)
{
    columns = channels;
    rows = frames;
    const size_t count = static_cast<size_t>(std::max(channels, 0)) * static_cast<size_t>(std::max(frames, 0));
    if (samples.size() < count) {
        samples.resize(count);
    }
    std::fill(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(count), 0.0f);
}

void AudioBusManager::Create()
{
    CriticalSectionLock held(&mixerMutex);
    created = true;
}

void AudioBusManager::Destroy()
{
    CriticalSectionLock held(&mixerMutex);
    created = false;
    mainBus.buffer = AudioBuffer{};
    scratch = AudioBuffer{};
}

AudioBus* AudioBusManager::GetMainBus()
{
    CriticalSectionLock held(&mixerMutex);
    return created ? &mainBus : nullptr;
}

void AudioBusManager::Lock()
{
    CriticalSectionEnter(&mixerMutex);
}

void AudioBusManager::Unlock()
{
    CriticalSectionLeave(&mixerMutex);
}

void AudioBusManager::PrepareBuffers(int sourceChannels, int outputChannels, int frames)
{
    scratch.Prepare(sourceChannels, frames);
    mainBus.buffer.Prepare(outputChannels, frames);
}

AudioBuffer& AudioBusManager::GetScratchBuffer()
{
    return scratch;
}

void AudioBusManager::MixBuses(float* out, int channels, int frames)
{
    const float* bus = mainBus.buffer.Data();
    for (int i = 0; i < channels * frames; ++i) {
        out[i] += bus[i];
    }
}

}  // namespace zorove_al
