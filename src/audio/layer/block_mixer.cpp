// One output block: every playing source of the current context is resampled, given its channel
// gains and added into its bus; the buses are summed into the block, which is then converted to the
// device's format. Takes the bus lock, then the context lock, for the whole block.
#include "audio/layer/al.h"
#include "audio/layer/audio_bus.h"
#include "audio/layer/mixer.h"
#include "audio/layer/spatialisation.h"
#include "core/consoles/console.h"
#include "platform/system/clock.h"
#include "platform/system/critical_section.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE__) || defined(__x86_64__)
#include <pmmintrin.h>
#include <xmmintrin.h>
#endif

namespace zorove_al {

namespace {

void WriteSilence(const ALCdevice_struct& device, void* out, int frames)
{
    const size_t bytes = static_cast<size_t>(frames) * static_cast<size_t>(FormatChannels(device.format)) *
                         static_cast<size_t>(FormatBytesPerSample(device.format));
    std::memset(out, 0, bytes);
}

// The widest buffer among the sources to play, after listing them.
int CollectSources(ALCcontext_struct* context, const ALCdevice_struct& device)
{
    context->mixList.clear();
    int channels = 0;
    for (const auto& source : context->sources) {
        if (source->state == AL_PLAYING && source->currentBuffer && (source->listenerMask & device.listenerMask) != 0) {
            context->mixList.push_back(source.get());
            channels = std::max(channels, FormatChannels(source->currentBuffer->format));
        }
    }
    return channels;
}

// The output frame a source started between two blocks begins at, or 0.
int LateStartFrame(const ALsource_struct& source, int frames)
{
    const int64_t lastMix = AL_LastMixTime();
    if (source.offset != 0 || lastMix <= 0) {
        return 0;
    }
    const int64_t late = (source.playStamp - lastMix) * source.currentBuffer->frequency / 1000000;
    return late >= 1 && late < frames ? static_cast<int>(late) : 0;
}

void MixSource(ALsource_struct* source, const ALCcontext_struct& context, const ALCdevice_struct& device, int frames,
               bool pan)
{
    const int outputChannels = FormatChannels(device.format);
    // A bus freed since the source was routed, or none yet: the main bus.
    if (!AudioBusManager::Contains(source->bus)) {
        source->bus = AudioBusManager::GetMainBus();
    }
    const int start = LateStartFrame(*source, frames);
    const int n = frames - start;
    source->framesToMix = start > 0 ? n : 0;
    float* dest = source->bus->GetBuffer().Data() + static_cast<size_t>(start) * outputChannels;

    const bool firstBlock = source->firstBlock;
    if (firstBlock) {
        source->gain = source->gainTarget;
        const SourceParams first = ALsource_CalcParams(*source, context, device, source->gainTarget, pan);
        std::copy(std::begin(first.gains), std::end(first.gains), source->channelGains);
        source->firstBlock = false;
    }
    const SourceParams target = ALsource_CalcParams(*source, context, device, source->gainTarget, pan);
    source->pitchFactor = target.pitchFactor;

    const ALbuffer_struct& buffer = *source->currentBuffer;
    if (!ALsource_CanFetch(buffer)) {
        DebugConsolePrintf("no mixing function for %d source channels %d source bytes\n", FormatChannels(buffer.format),
                           FormatBytesPerSample(buffer.format));
    } else {
        const float* from = pan ? source->channelGains : target.gains;
        const int rampLength = firstBlock ? 0 : n;
        const int sourceChannels = FormatChannels(buffer.format);
        // Steady gains, the usual case, take one pass; a moving gain resamples first, then ramps.
        if (ALsource_GainsSettled(sourceChannels, outputChannels, from, target.gains, rampLength)) {
            ALsource_FetchAndMix(dest, outputChannels, from, n, buffer, *source, device);
        } else {
            float* scratch = AudioBusManager::GetScratchBuffer().Data();
            const int produced = ALsource_Fetch(scratch, n, buffer, *source, device);
            MixWithRamp(sourceChannels, scratch, outputChannels, dest, from, target.gains, rampLength, produced);
        }
    }
    std::copy(std::begin(target.gains), std::end(target.gains), source->channelGains);
    source->appliedPitchFactor = target.pitchFactor;
    source->gain = source->gainTarget;
}

}  // namespace

#if defined(__SSE__) || defined(__x86_64__)
ScopedFlushDenormals::ScopedFlushDenormals() : saved_(_mm_getcsr())
{
    _MM_SET_FLUSH_ZERO_MODE(_MM_FLUSH_ZERO_ON);
    _MM_SET_DENORMALS_ZERO_MODE(_MM_DENORMALS_ZERO_ON);
}

ScopedFlushDenormals::~ScopedFlushDenormals()
{
    _mm_setcsr(saved_);
}
#else
ScopedFlushDenormals::ScopedFlushDenormals() = default;
ScopedFlushDenormals::~ScopedFlushDenormals() = default;
#endif

void ALC_MixBlock(ALCdevice_struct* device, void* out, int frames, bool pan)
{
    const ScopedFlushDenormals flush;
    AudioBusManager::Lock();
    ALCcontext_struct* context = alcGetCurrentContext();
    if (!context || !AudioBusManager::GetMainBus()) {
        // Between the device opening and the bus graph's creation: silence rather than stale bytes.
        AudioBusManager::Unlock();
        WriteSilence(*device, out, frames);
        return;
    }
    CriticalSectionEnter(context->lock);
    const int outputChannels = FormatChannels(device->format);
    AudioBusManager::PrepareBuffers(CollectSources(context, *device), outputChannels, frames);
    for (ALsource_struct* source : context->mixList) {
        MixSource(source, *context, *device, frames, pan);
    }
    AudioBuffer& block = AudioBusManager::GetScratchBuffer();
    block.Prepare(outputChannels, frames);
    AudioBusManager::MixBuses(block.Data(), outputChannels, frames);
    ALC_WriteOutput(out, block.Data(), frames * outputChannels, FormatBytesPerSample(device->format));
    AL_SetLastMixTime(MicrosecondClock());
    // The context's lock is left while the bus lock still keeps alcDestroyContext from deleting it.
    CriticalSectionLeave(context->lock);
    AudioBusManager::Unlock();
}

}  // namespace zorove_al
