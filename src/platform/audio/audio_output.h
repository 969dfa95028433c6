// Sound output through SDL audio: one device pulling float blocks from a callback on SDL's own
// thread. SDL holds its device lock while the callback runs, so Start, Stop and Close must never be
// called while holding a lock the callback takes. A second back end, the hand-driven output, has
// no thread and no clock of its own: tests choose it before the device opens and advance its
// position themselves, so no test waits on real time for sound.
#pragma once

#include <vector>

struct AudioOutput;

// Fills `frames` interleaved float frames of the opened channel count.
using AudioOutputPull = void (*)(void* user, float* stream, int frames);

struct AudioOutputFormat {
    int frequency = 0;
    int channels = 0;
};

// Opens the default output for 48 kHz float stereo; the frequency may change, and the channel count
// may change to one the caller accepts (`acceptChannels`), else SDL folds stereo into the endpoint.
// Null on failure.
AudioOutput* AudioOutput_Open(AudioOutputPull pull, void* user, bool (*acceptChannels)(int channels),
                              AudioOutputFormat* opened);
void AudioOutput_Start(AudioOutput* output);
void AudioOutput_Stop(AudioOutput* output);
// Waits for a running callback, then closes the device.
void AudioOutput_Close(AudioOutput* output);

// From the next open on, outputs are hand-driven: 48 kHz float stereo, pulled only by
// AudioOutput_Advance.
void AudioOutput_UseHandDriven(bool on);
// Pulls `frames` frames from the open hand-driven output when it is started, on the caller's
// thread, appending them to `played` when given; nothing when no such output runs.
void AudioOutput_Advance(int frames, std::vector<float>* played);
