/*
 * Brings the output side up and down and answers the device queries. Opening tries the real output
 * step by step and falls back to the null device on the first error, so callers get a device
 * either way. The default device and its context are kept here as a pair, set by ALC_OpenDefault
 * and cleared by ALC_CloseDefault.
 */
#include "audio/layer/device_open.h"

#include "audio/layer/al.h"
#include "audio/layer/capture_device.h"
#include "audio/layer/null_device.h"
#include "audio/layer/output_device.h"
#include "core/consoles/console.h"

namespace zorove_al {

namespace {

ALCdevice_struct* openDevice = nullptr;
ALCcontext_struct* openContext = nullptr;

bool Succeeded()
{
    return alGetError() == AL_NO_ERROR;
}

// Each step runs only while no error is pending.
bool Start(ALCdevice_struct* device)
{
    device->OpenPlayback("null");
    if (!Succeeded()) {
        return false;
    }
    ALC_InitPanning(device);
    if (!Succeeded()) {
        return false;
    }
    device->StartStream();
    if (!Succeeded()) {
        return false;
    }
    device->StartPlayback();
    return Succeeded();
}

}  // namespace

ALCdevice_struct* alcOpenDevice(const char*)
{
    // Reading the error clears it, so one left over from earlier calls cannot make Start fail.
    alGetError();
    auto* device = new ALCdevice_output;
    if (Start(device)) {
        return device;
    }
    delete device;
    ErrorConsolePrintf("Could not initialize audio output device.  Falling back to use dummy output.\n");
    auto* fallback = new ALCdevice_null;
    // The same four steps as in Start, but without checks: there is nothing further to fall back
    // to.
    fallback->OpenPlayback("null");
    ALC_InitPanning(fallback);
    fallback->StartStream();
    fallback->StartPlayback();
    return fallback;
}

bool alcCloseDevice(ALCdevice_struct* device)
{
    // Playback and stream are stopped while the device still exists; the device must not be null.
    device->StopPlayback();
    device->StopStream();
    delete device;
    return true;
}

const char* alcGetString(ALCdevice_struct* device, int param)
{
    if (param == ALC_CAPTURE_DEVICE_SPECIFIER) {
        if (device) {
            DebugConsolePrintf("ZUZuraDi alcGetString currently does not support getting the name of a device\n");
            return nullptr;
        }
        // Without a device the question is which endpoints exist, and asking it refreshes the list
        // that opening searches.
        return ALC_EnumerateCaptureDevices();
    }
    if (param == ALC_DEVICE_SPECIFIER) {
        return device ? "ZUZuraDI Device" : nullptr;
    }
    DebugConsolePrintf("ZUZuraDi alcGetIntegerv currently does not support parameter %d\n", param);
    return nullptr;
}

void alcGetIntegerv(ALCdevice_struct* device, int param, int size, int* out)
{
    if (param != ALC_CAPTURE_SAMPLES) {
        DebugConsolePrintf("ZUZuraDi alcGetIntegerv currently does not support parameter %d\n", param);
        return;
    }
    // In every other case the caller's value stays as it was.
    if (device && out && size > 0) {
        out[0] = device->AvailableSamples();
    }
}

bool ALC_OpenDefault(const char* name, const int* attributes)
{
    // The attributes count only in this test; their contents are not read.
    if (openDevice || ((name == nullptr) != (attributes == nullptr))) {
        return false;
    }
    openDevice = alcOpenDevice(name);
    openContext = alcCreateContext(openDevice);
    alcMakeContextCurrent(openContext);
    return true;
}

void ALC_CloseDefault()
{
    if (!openDevice) {
        return;
    }
    // The context stops being current before it is destroyed, and goes before the device it was
    // created on.
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(openContext);
    alcCloseDevice(openDevice);
    openContext = nullptr;
    openDevice = nullptr;
}

}  // namespace zorove_al
