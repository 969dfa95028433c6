// The output device over the platform's audio output (platform/audio/audio_output.h), whose
// thread pulls each block from the mixer. The device's format is always float; the platform
// converts for the endpoint.
#pragma once

#include "audio/layer/al_device.h"

struct AudioOutput;

namespace zorove_al {

class ALCdevice_output : public ALCdevice_struct {
public:
    ~ALCdevice_output() override;
    // Raises AL_INVALID_VALUE when no output opens.
    void OpenPlayback(const char* name) override;
    void StartPlayback() override;
    void StopPlayback() override;

private:
    static void Pull(void* user, float* stream, int frames);

    AudioOutput* output_ = nullptr;
};

}  // namespace zorove_al
