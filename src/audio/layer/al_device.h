// The output device's shared state: the block format, the speaker of each output channel and the
// panning table that spatialisation reads. The back-ends that open a device and pull its blocks
// add their own state beside it. Set up on the main thread before any source exists; read by the
// mixing thread afterwards.
#pragma once

#include "audio/layer/al_types.h"

namespace zorove_al {

enum SpeakerChannel {
    kFrontLeft = 0,
    kFrontRight = 1,
    kFrontCenter = 2,
    kLFE = 3,
    kBackLeft = 4,
    kBackRight = 5,
    kBackCenter = 6,
    kSideLeft = 7,
    kSideRight = 8,
};

constexpr int kSpeakerCount = 9;
constexpr int kPanningPositions = 512;

struct PanningTable {
    float gains[kPanningPositions][kSpeakerCount] = {};
};

// The base device is also the test back-end: its slots do nothing, so tests drive the mixer block
// by block themselves.
struct ALCdevice_struct {
    virtual ~ALCdevice_struct() = default;
    virtual void OpenPlayback(const char*) {}
    virtual void StopStream() {}
    virtual void StartStream() {}
    virtual void StartPlayback() {}
    virtual void StopPlayback() {}
    // Samples a capture device holds for reading; output devices hold none.
    virtual int AvailableSamples() const { return 0; }

    int format = AL_FORMAT_STEREO16;
    int frequency = 48000;
    int updateSize = 1600;  // frames
    int listenerMask = 1;
    int outputChannels = 2;
    int speakerOrder[kSpeakerCount] = {kFrontLeft, kFrontRight};
    PanningTable panning;
};

// Sets the output channel count, the speaker order and the panning table for the device's format;
// a format without a layout leaves all three as they were.
void ALC_InitPanning(ALCdevice_struct* device);

// 0 straight ahead, 128 to the right, 256 behind, 384 to the left.
int PanningTable_Position(float forward, float right);

}  // namespace zorove_al
