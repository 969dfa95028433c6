/*
 * Connects the mixer to the platform's audio output. OpenPlayback hands over Pull as the callback
 * and takes the device's frequency and format from what was opened, so it has to come before
 * starting. From then on each Pull fills one block on the output's thread. Without an output,
 * starting, stopping and destroying do nothing.
 */
#include "audio/layer/output_device.h"

#include "audio/layer/al.h"
#include "audio/layer/mixer.h"
#include "platform/audio/audio_output.h"

namespace zorove_al {

namespace {

// The float format of a channel count that has a speaker layout, or 0.
int FloatFormat(int channels)
{
    switch (channels) {
    case 1: return AL_FORMAT_MONO_FLOAT32;
    case 2: return AL_FORMAT_STEREO_FLOAT32;
    case 4: return AL_FORMAT_QUAD32;
    case 6: return AL_FORMAT_51CHN32;
    case 7: return AL_FORMAT_61CHN32;
    case 8: return AL_FORMAT_71CHN32;
    default: return 0;
    }
}

bool HasLayout(int channels)
{
    return FloatFormat(channels) != 0;
}

}  // namespace

ALCdevice_output::~ALCdevice_output()
{
    if (output_) {
        AudioOutput_Close(output_);
    }
}

void ALCdevice_output::OpenPlayback(const char*)
{
    AudioOutputFormat opened;
    output_ = AudioOutput_Open(Pull, this, HasLayout, &opened);
    // On failure frequency and format keep their earlier values.
    if (!output_ || !HasLayout(opened.channels)) {
        AL_SetError(AL_INVALID_VALUE);
        return;
    }
    frequency = opened.frequency;
    format = FloatFormat(opened.channels);
}

void ALCdevice_output::StartPlayback()
{
    if (output_) {
        AudioOutput_Start(output_);
    }
}

void ALCdevice_output::StopPlayback()
{
    if (output_) {
        AudioOutput_Stop(output_);
    }
}

void ALCdevice_output::Pull(void* user, float* stream, int frames)
{
    auto* device = static_cast<ALCdevice_output*>(user);
    ALC_MixBlock(device, stream, frames, true);
    // After the mix, by the same frame count: moving the sources first would skip the frames this
    // block should play.
    ALC_AdvanceSources(device, frames);
}

}  // namespace zorove_al
