// Audio capture: capture endpoints listed, opened by name and read as 16-bit mono samples. The
// endpoint's thread writes into a ring buffer and the main thread reads from it; the endpoint
// captures from the moment it opens, and delivers silence until capturing is started.
#pragma once

#include "audio/layer/al_device.h"
#include "platform/system/critical_section.h"

#include <atomic>
#include <cstdint>
#include <vector>

struct AudioCapture;

namespace zorove_al {

// Bytes between one writer and one reader; one byte always stays free.
class RingBuffer {
public:
    explicit RingBuffer(uint64_t size);
    ~RingBuffer();
    uint64_t Available();
    // The bytes copied: at most what is there, or what there is room for.
    uint64_t Read(uint8_t* destination, uint64_t count);
    uint64_t Write(const uint8_t* source, uint64_t count);

private:
    CriticalSection* mutex_;
    std::vector<uint8_t> data_;
    uint64_t read_ = 0;
    uint64_t write_ = 0;
};

struct ALCdevice_capture : ALCdevice_struct {
    explicit ALCdevice_capture(uint64_t ringBytes) : ring(ringBytes) {}
    int AvailableSamples() const override;

    mutable RingBuffer ring;
    std::atomic<bool> capturing{false};
    AudioCapture* endpoint = nullptr;
};

// The endpoint names as consecutive NUL-ended names ending with an empty one, in 1024 bytes.
const char* ALC_EnumerateCaptureDevices();
// The named endpoint of the last enumeration, capturing 16-bit mono at `frequency` into a ring
// buffer of 2 × `bufferBytes`; none when the name is not listed or the endpoint cannot open.
ALCdevice_struct* alcCaptureOpenDevice(const char* name, int frequency, int format, int bufferBytes);
void alcCaptureStart(ALCdevice_struct* device);
void alcCaptureStop(ALCdevice_struct* device);
// Stops and closes the endpoint; the device record goes with it.
bool alcCaptureCloseDevice(ALCdevice_struct* device);
// Reads up to `samples` samples; the bytes read.
int alcCaptureSamples(ALCdevice_struct* device, void* destination, int samples);

}  // namespace zorove_al
