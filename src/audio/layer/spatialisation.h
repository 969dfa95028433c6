// Per-block source parameters: the gain each output channel gets and the doppler pitch factor,
// from the source, the listener and the device's speakers. Runs on the mixing thread with the
// context lock held.
#pragma once

#include "audio/layer/al_device.h"

namespace zorove_al {

struct SourceParams {
    float gains[kMaxSourceChannels] = {};
    float pitchFactor = 1.0f;
};

SourceParams ALsource_CalcParams(const ALsource_struct& source, const ALCcontext_struct& context,
                                 const ALCdevice_struct& device, float sourceGain, bool pan);

// The distance gain of one model (0xD001..0xD008; any other gives 1).
float DistanceGain(int model, float distance, float reference, float maximum, float rolloff);

// v divided by its length; a zero vector stays zero. Answers the length.
float Vector3_Normalise(float* v);

}  // namespace zorove_al
