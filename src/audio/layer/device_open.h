// Opening the output device: SDL audio, or the silent null device when it cannot open, with the
// layer's one context made current. Main thread only; no SDL audio call is made while the context
// lock or the bus lock is held.
#pragma once

#include "audio/layer/al_device.h"

namespace zorove_al {

// False when already open, or when exactly one of the two arguments is null.
bool ALC_OpenDefault(const char* name, const int* attributes);
// Makes no context current, destroys the context and closes the device; ALC_OpenDefault may then
// run again (the runner restarts in the same process).
void ALC_CloseDefault();

ALCdevice_struct* alcOpenDevice(const char* name);
bool alcCloseDevice(ALCdevice_struct* device);

constexpr int ALC_DEVICE_SPECIFIER = 0x1005;
constexpr int ALC_CAPTURE_DEVICE_SPECIFIER = 0x310;
constexpr int ALC_CAPTURE_SAMPLES = 0x312;

// The device's name, or the capture endpoints as consecutive NUL-ended names ending with an empty
// one; null for what the layer cannot answer.
const char* alcGetString(ALCdevice_struct* device, int param);
// Only ALC_CAPTURE_SAMPLES: the samples waiting on a capture device.
void alcGetIntegerv(ALCdevice_struct* device, int param, int size, int* out);

}  // namespace zorove_al
