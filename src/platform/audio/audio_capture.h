// Sound input through SDL audio capture: a device pushing 16-bit mono samples at the asked rate
// from SDL's own thread, SDL converting whatever the endpoint delivers. SDL holds its device lock
// while the callback runs, so Close must never be called while holding a lock the callback takes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct AudioCapture;

using AudioCapturePush = void (*)(void* user, const int16_t* samples, int count);

// The capture endpoints' names, in the system's order.
std::vector<std::string> AudioCapture_DeviceNames();
// Opens the named endpoint and starts capturing at once; null when it cannot be opened.
AudioCapture* AudioCapture_Open(const char* name, int rate, AudioCapturePush push, void* user);
// Waits for a running callback, then closes the endpoint.
void AudioCapture_Close(AudioCapture* capture);
