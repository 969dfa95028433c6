// Advancing sources after a block. A buffer without frames counts as ended, and a looping buffer
// wraps with a modulo, so no loop here can run forever under the context lock.
#include "audio/layer/al_lock.h"
#include "audio/layer/audio_bus.h"
#include "audio/layer/mixer.h"

#include <algorithm>

namespace zorove_al {

namespace {

void Stop(ALsource_struct* source)
{
    source->state = AL_STOPPED;
    source->offset = 0;
}

// The source has played past the end of its current buffer.
void LeaveBuffer(ALsource_struct* source)
{
    const ALbuffer_struct* buffer = source->currentBuffer;
    const uint32_t frames = static_cast<uint32_t>(buffer->frames);
    const uint32_t loopStart = static_cast<uint32_t>(buffer->loopStart);
    if (source->looping && loopStart < frames) {
        source->offset = loopStart + (source->offset - frames) % (frames - loopStart);
        return;
    }
    source->offset -= frames;
    if (source->queuedCount == 0) {
        Stop(source);
        return;
    }
    source->currentBuffer = buffer->newer;
    ++source->processedCount;
    if (!source->currentBuffer) {
        Stop(source);
    }
}

void Advance(ALsource_struct* source, const ALCdevice_struct& device, int blockFrames)
{
    const int frames = source->framesToMix >= 1 ? source->framesToMix : blockFrames;
    const uint64_t moved =
        source->fraction + static_cast<uint64_t>(std::max(frames, 0)) *
                               static_cast<uint64_t>(
                                   ALsource_Step(source->appliedPitchFactor, *source, *source->currentBuffer, device));
    const uint64_t offset = source->offset + (moved >> kFractionBits);
    source->fraction = static_cast<uint32_t>(moved & kFractionMask);
    source->offset = static_cast<uint32_t>(std::min<uint64_t>(offset, UINT32_MAX));
    while (source->state == AL_PLAYING && source->currentBuffer &&
           source->offset >= static_cast<uint32_t>(source->currentBuffer->frames)) {
        LeaveBuffer(source);
    }
}

void AdvanceAll(const ALCdevice_struct* device, int frames)
{
    ContextLock held;
    if (!held) {
        return;
    }
    for (const auto& source : held->sources) {
        if (source->state == AL_PLAYING && source->currentBuffer) {
            Advance(source.get(), *device, frames);
        }
    }
}

}  // namespace

int64_t ALsource_Step(float pitchFactor, const ALsource_struct& source, const ALbuffer_struct& buffer,
                      const ALCdevice_struct& device)
{
    // In double and clamped: a large pitch, doppler shift or rate ratio overflows int32, and a
    // float-to-int conversion out of range is undefined.
    const double step = static_cast<double>(pitchFactor) * source.pitch * buffer.frequency /
                        device.frequency * (1 << kFractionBits);
    if (!(step > 0.0)) {
        return 0;
    }
    return static_cast<int64_t>(std::min(step, static_cast<double>(kLargestStep)));
}

void ALC_AdvanceSources(const ALCdevice_struct* device, int frames)
{
    // Under the bus lock too, as the mixer, so that the context cannot be destroyed meanwhile.
    AudioBusManager::Lock();
    AdvanceAll(device, frames);
    AudioBusManager::Unlock();
}

}  // namespace zorove_al
