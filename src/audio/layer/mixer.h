// The block mixer's side of sources: how far a source moves per output frame, and moving every
// playing source on by a block once it has been mixed. Runs on the output device's thread.
#pragma once

#include "audio/layer/al_device.h"

#include <cstdint>

namespace zorove_al {

constexpr int kFractionBits = 14;
constexpr uint32_t kFractionMask = (1u << kFractionBits) - 1;
constexpr int64_t kLargestStep = int64_t{1} << 24;

// Frames advanced per output frame in 14-bit fixed point, from the pitch factor applied by the last
// block, the pitch and the ratio of the buffer's rate to the device's; clamped to 0..2^24.
int64_t ALsource_Step(const ALsource_struct& source, const ALbuffer_struct& buffer, const ALCdevice_struct& device);

// Moves every playing source of the current context on by `frames` output frames (or by its own
// frames-to-mix after a late start), through its queue, stopping sources that run out.
void ALC_AdvanceSources(const ALCdevice_struct* device, int frames);

}  // namespace zorove_al
