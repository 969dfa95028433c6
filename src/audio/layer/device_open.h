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

}  // namespace zorove_al
