// The block mixer's side of sources: how far a source moves per output frame, and moving every
// playing source on by a block once it has been mixed. Runs on the output device's thread.
#pragma once

#include "audio/layer/al_device.h"

#include <cstdint>

namespace zorove_al {

constexpr int kFractionBits = 14;
constexpr uint32_t kFractionMask = (1u << kFractionBits) - 1;
constexpr int64_t kLargestStep = int64_t{1} << 24;

// Frames advanced per output frame in 14-bit fixed point, from a pitch factor, the source's pitch
// and the ratio of the buffer's rate to the device's; clamped to 0..2^24.
int64_t ALsource_Step(float pitchFactor, const ALsource_struct& source, const ALbuffer_struct& buffer,
                      const ALCdevice_struct& device);

// Whether a fetch function exists for the buffer's channels and bytes per sample.
bool ALsource_CanFetch(const ALbuffer_struct& buffer);
// Resamples up to n frames of the source, from its position and through its buffers, into dest
// (interleaved, the buffer's channel count); answers the frames produced. Reads the source's
// position without storing it.
int ALsource_Fetch(float* dest, int n, const ALbuffer_struct& buffer, const ALsource_struct& source,
                   const ALCdevice_struct& device);

// True when no output channel's gain moves by more than a float's step per frame over the ramp,
// so a block can be mixed with constant gains.
bool ALsource_GainsSettled(int sourceChannels, int outputChannels, const float* current, const float* target, int rampLength);
// Resamples up to n frames and adds them into dest in one pass, with constant per-output-channel
// gains; answers the frames mixed. The same sums as ALsource_Fetch then MixWithRamp without a
// ramp, up to the order of float additions.
int ALsource_FetchAndMix(float* dest, int outputChannels, const float* gains, int n, const ALbuffer_struct& buffer,
                         const ALsource_struct& source, const ALCdevice_struct& device);

// The weight of source channel j in output channel k.
float ChannelMapGain(int sourceChannels, int outputChannels, int j, int k);
// Adds n fetched frames into dest, each output channel's gain moving from `current` to `target`
// over rampLength frames (no ramp below 1).
void MixWithRamp(int sourceChannels, const float* source, int outputChannels, float* dest, const float* current,
                 const float* target, int rampLength, int n);
// Converts count mixed values into the output block: 16-bit integers (clamped) for 2 bytes per
// sample, floats for 4; values that are not finite become 0.
void ALC_WriteOutput(void* out, const float* mixed, int count, int bytesPerSample);

// Flushes subnormal floats to zero (results and inputs) while it lives and restores the caller's
// mode after: a decaying filter or reverb tail reaches exact zero instead of sitting on subnormals
// that some processors pay dearly for. Does nothing off x86.
class ScopedFlushDenormals {
public:
    ScopedFlushDenormals();
    ~ScopedFlushDenormals();
    ScopedFlushDenormals(const ScopedFlushDenormals&) = delete;
    ScopedFlushDenormals& operator=(const ScopedFlushDenormals&) = delete;

private:
    unsigned int saved_ = 0;
};

// Mixes the current context's playing sources into one block of `frames` frames in the device's
// format, with subnormals flushed. Without a context or a main bus the block is silence.
void ALC_MixBlock(ALCdevice_struct* device, void* out, int frames, bool pan);

// Moves every playing source of the current context on by `frames` output frames (or by its own
// frames-to-mix after a late start), through its queue, stopping sources that run out.
void ALC_AdvanceSources(const ALCdevice_struct* device, int frames);

}  // namespace zorove_al
