/*
 * Turns capture endpoints into devices backed by a ring buffer. Enumeration fills the list of
 * names, opening looks a name up in that list, and the endpoint then calls Push, which writes
 * samples or silence into the ring for alcCaptureSamples to take out. Enumeration has to come
 * first, since only listed names can be opened. Writer and reader share the two ring positions,
 * and each side moves only its own.
 */
#include "audio/layer/capture_device.h"

#include "core/consoles/console.h"
#include "platform/audio/audio_capture.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace zorove_al {

namespace {

constexpr size_t kNameListBytes = 1024;

// Handed out to callers; the next enumeration overwrites it in place.
char captureNames[kNameListBytes] = {};
// Never destroyed: the audio threads (mixing, streaming, sync groups, group loads, capture) may
// still read it while the process exits.
auto& listedNames = *new std::vector<std::string>();

void Push(void* user, const int16_t* samples, int count)
{
    auto* device = static_cast<ALCdevice_capture*>(user);
    // Until capturing starts the stream goes on as silence, so a reader sees no gap.
    static constexpr int16_t kSilence[512] = {};
    // Relaxed is enough: the flag guards no other data, and the ring has its own lock.
    if (device->capturing.load(std::memory_order_relaxed)) {
        device->ring.Write(reinterpret_cast<const uint8_t*>(samples), static_cast<uint64_t>(count) * 2);
        return;
    }
    for (int done = 0; done < count;) {
        const int piece = std::min<int>(count - done, static_cast<int>(std::size(kSilence)));
        device->ring.Write(reinterpret_cast<const uint8_t*>(kSilence), static_cast<uint64_t>(piece) * 2);
        done += piece;
    }
}

ALCdevice_capture* AsCapture(ALCdevice_struct* device)
{
    // Null for a null device or one of another kind, which start, stop, close and read then leave
    // alone.
    return dynamic_cast<ALCdevice_capture*>(device);
}

}  // namespace

RingBuffer::RingBuffer(uint64_t size) : mutex_(CriticalSectionCreate("KWRingBufferMutex")), data_(std::max<uint64_t>(size, 1)) {}

RingBuffer::~RingBuffer()
{
    CriticalSectionDelete(mutex_);
}

uint64_t RingBuffer::Available()
{
    CriticalSectionLock lock(mutex_);
    // Adding the size first keeps the unsigned difference from going below zero after the writer
    // wraps: with size 8, read 6 and write 2 it gives (8 + 2 - 6) % 8 = 4.
    return (data_.size() + write_ - read_) % data_.size();
}

uint64_t RingBuffer::Read(uint8_t* destination, uint64_t count)
{
    uint64_t taken = 0;
    uint64_t from = 0;
    {
        CriticalSectionLock lock(mutex_);
        taken = std::min((data_.size() + write_ - read_) % data_.size(), count);
        from = read_;
    }
    const uint64_t first = std::min<uint64_t>(taken, data_.size() - from);
    std::memcpy(destination, data_.data() + from, first);
    std::memcpy(destination + first, data_.data(), taken - first);
    CriticalSectionLock lock(mutex_);
    // Moved only after the copy, so the writer cannot reuse these bytes while they are still being
    // read.
    read_ = (read_ + taken) % data_.size();
    return taken;
}

uint64_t RingBuffer::Write(const uint8_t* source, uint64_t count)
{
    uint64_t stored = 0;
    uint64_t to = 0;
    {
        CriticalSectionLock lock(mutex_);
        // Equal positions mean empty, so one byte is held back: size 8, read 6 and write 2 leave
        // room for 3. What does not fit is dropped; unread bytes are not overwritten.
        stored = std::min((data_.size() + read_ - write_ - 1) % data_.size(), count);
        to = write_;
    }
    const uint64_t first = std::min<uint64_t>(stored, data_.size() - to);
    std::memcpy(data_.data() + to, source, first);
    std::memcpy(data_.data(), source + first, stored - first);
    CriticalSectionLock lock(mutex_);
    write_ = (write_ + stored) % data_.size();
    return stored;
}

int ALCdevice_capture::AvailableSamples() const
{
    return static_cast<int>(ring.Available() / 2);
}

const char* ALC_EnumerateCaptureDevices()
{
    std::memset(captureNames, 0, sizeof captureNames);
    listedNames = AudioCapture_DeviceNames();
    size_t used = 0;
    for (size_t i = 0; i < listedNames.size(); ++i) {
        const std::string& name = listedNames[i];
        // The list ends with an empty name, so one byte more than the names stays free.
        if (used + name.size() + 2 > sizeof captureNames) {
            DebugConsolePrintf("out of space for device string %d\n", static_cast<int>(i));
            // Names left out of the text leave the list too, so opening cannot match a name the
            // caller was not shown.
            listedNames.resize(i);
            break;
        }
        std::memcpy(captureNames + used, name.c_str(), name.size() + 1);
        used += name.size() + 1;
    }
    return captureNames;
}

ALCdevice_struct* alcCaptureOpenDevice(const char* name, int frequency, int, int bufferBytes)
{
    if (!name || std::find(listedNames.begin(), listedNames.end(), name) == listedNames.end()) {
        DebugConsolePrintf("could not find device %s\n", name ? name : "");
        return nullptr;
    }
    auto* device = new ALCdevice_capture(2 * static_cast<uint64_t>(std::max(bufferBytes, 1)));
    device->frequency = frequency;
    device->format = AL_FORMAT_MONO16;
    // Push may run before this call returns, so the ring has to exist already; Push does not use
    // the endpoint field.
    device->endpoint = AudioCapture_Open(name, frequency, Push, device);
    if (!device->endpoint) {
        delete device;
        return nullptr;
    }
    return device;
}

void alcCaptureStart(ALCdevice_struct* device)
{
    if (ALCdevice_capture* capture = AsCapture(device)) {
        capture->capturing = true;
    }
}

void alcCaptureStop(ALCdevice_struct* device)
{
    if (ALCdevice_capture* capture = AsCapture(device)) {
        capture->capturing = false;
    }
}

bool alcCaptureCloseDevice(ALCdevice_struct* device)
{
    ALCdevice_capture* capture = AsCapture(device);
    if (!capture) {
        return false;
    }
    capture->capturing = false;
    // Closed before the delete, because Push writes into this record's ring.
    AudioCapture_Close(capture->endpoint);
    delete capture;
    return true;
}

int alcCaptureSamples(ALCdevice_struct* device, void* destination, int samples)
{
    ALCdevice_capture* capture = AsCapture(device);
    if (!capture || samples <= 0) {
        return 0;
    }
    // Bytes, not samples: a full read of 100 samples answers 200.
    return static_cast<int>(capture->ring.Read(static_cast<uint8_t*>(destination), 2 * static_cast<uint64_t>(samples)));
}

}  // namespace zorove_al
