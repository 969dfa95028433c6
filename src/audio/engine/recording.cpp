/*
 * Captures from recording devices and hands the samples to the program as async events.
 * Audio_EnumerateRecordingDevices fills the device list, whose indices Audio_StartRecording takes;
 * it returns a recorder number, which is a slot in a second table and the number used to stop.
 * Audio_DeliverRecordings has to be called regularly, as it moves captured samples into a new
 * buffer and posts them.
 */
#include "audio/engine/recording.h"

#include "audio/engine/voice.h"
#include "audio/layer/al.h"
#include "audio/layer/capture_device.h"
#include "audio/layer/device_open.h"
#include "core/consoles/console.h"
#include "core/streams/buffer_table.h"
#include "io/async/async_requests.h"
#include "stdlib/containers/ds_map_producers.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

using namespace zorove_al;

// One open capture. It keeps the device's name and not its index, so it can still be matched after
// the device list is rebuilt in another order.
struct SRecordingInfo {
    int sampleRate = 0;
    int format = 0;
    std::string deviceName;
    bool recording = false;
    ALCdevice_struct* captureDevice = nullptr;
};

namespace {

constexpr int kRecordingEvent = 73;
constexpr int kRate = 16000;
constexpr int kCaptureBytes = 32000;
constexpr int kBufferS16 = 4;
constexpr double kDeliverySeconds = 0.1;

// Never destroyed, as every table of this file: the audio threads (mixing, streaming, sync
// groups, group loads, capture) may still read them while the process exits.
auto& devices = *new std::vector<std::string>();
// A stopped recorder leaves a null slot, so the numbers of the other recorders do not shift.
auto& recordings = *new std::vector<std::unique_ptr<SRecordingInfo>>();

SRecordingInfo* Audio_GetRecording(int recorder)
{
    if (recorder < 0 || recorder >= static_cast<int>(recordings.size())) {
        return nullptr;
    }
    return recordings[static_cast<size_t>(recorder)].get();
}

// The first recorder on the device's endpoint, or null.
SRecordingInfo* Audio_FindRecordingForDevice(int device)
{
    // `device` must already be a valid index into the device list; both start checks run before
    // this is called.
    for (const auto& recording : recordings) {
        if (recording && recording->deviceName == devices[static_cast<size_t>(device)]) {
            return recording.get();
        }
    }
    return nullptr;
}

void Deliver(int recorder, SRecordingInfo& recording)
{
    int samples = 0;
    alcGetIntegerv(recording.captureDevice, ALC_CAPTURE_SAMPLES, 1, &samples);
    // Waits for more than a tenth of a second: at 16000 samples a second, 1600 samples are left to
    // gather and 1601 are delivered as 3202 bytes.
    if (static_cast<double>(samples) / recording.sampleRate <= kDeliverySeconds) {
        return;
    }
    const int buffer = Buffer_Create(2 * samples, BufferKind_Fast, 0);
    IBuffer* bytes = Buffer_Get(buffer);
    // Without a buffer the function leaves before reading, so the samples stay with the capture
    // device for a later call.
    if (!bytes) {
        return;
    }
    alcCaptureSamples(recording.captureDevice, bytes->data, samples);
    // The samples are written straight into the buffer's memory, so its used size has to be set by
    // hand.
    bytes->usedSize = std::min(2 * samples, bytes->size);
    const DsMapEntry entries[] = {
        {"buffer_id", static_cast<double>(buffer), nullptr},
        {"channel_index", static_cast<double>(recorder), nullptr},
        {"data_len", 2.0 * samples, nullptr},
    };
    PostAsyncEventWithBuffer(CreateDsMap(entries), buffer, kRecordingEvent);
}

}  // namespace

int Audio_EnumerateRecordingDevices()
{
    devices.clear();
    // The names lie one after another, each ending in a zero, and an empty name ends the list. For
    // "A" then "BC" the pointer moves 2 characters, then 3, and stops at the empty name.
    for (const char* name = alcGetString(nullptr, ALC_CAPTURE_DEVICE_SPECIFIER); name && *name;
         name += std::char_traits<char>::length(name) + 1) {
        devices.emplace_back(name);
    }
    return static_cast<int>(devices.size());
}

int Audio_GetRecorderInfo(int device)
{
    // An index equal to the device count gets past this test to a message of its own below: with 2
    // devices, 3 fails here and 2 fails there.
    if (device < 0 || device > static_cast<int>(devices.size())) {
        DebugConsolePrintf("audio_get_recorder_info: device %d not available\n", device);
        return -1;
    }
    if (device == static_cast<int>(devices.size())) {
        DebugConsolePrintf("audio_get_recorder_info: device %d no longer attached\n", device);
        return -1;
    }
    const DsMapEntry entries[] = {
        {"name", 0.0, devices[static_cast<size_t>(device)].c_str()},
        {"index", static_cast<double>(device), nullptr},
        {"data_format", static_cast<double>(kBufferS16), nullptr},
        {"sample_rate", static_cast<double>(kRate), nullptr},
        {"channels", 0.0, nullptr},
    };
    return CreateDsMap(entries);
}

int Audio_StartRecording(int device)
{
    if (device < 0 || device > static_cast<int>(devices.size())) {
        DebugConsolePrintf("audio_start_recording: device %d out of range\n", device);
        return -1;
    }
    if (device == static_cast<int>(devices.size())) {
        DebugConsolePrintf("audio_start_recording: device %d not available\n", device);
        return -1;
    }
    // Each device name has one recorder at most, so starting a device that is already recording
    // returns -1 and leaves the running capture alone.
    SRecordingInfo* recording = Audio_FindRecordingForDevice(device);
    if (!recording) {
        const std::string& name = devices[static_cast<size_t>(device)];
        ALCdevice_struct* capture = alcCaptureOpenDevice(name.c_str(), kRate, AL_FORMAT_MONO16, kCaptureBytes);
        Audio_CheckError("alcCaptureOpenDevice");
        if (!capture) {
            DebugConsolePrintf("audio_start_recording : Unable to open recording device '%s'\n", name.c_str());
            return -1;
        }
        auto made = std::make_unique<SRecordingInfo>(SRecordingInfo{kRate, AL_FORMAT_MONO16, name, false, capture});
        // The raw pointer is taken before the move; the record stays at the same address when its
        // owner goes into the table, so it can be used below.
        recording = made.get();
        // The first empty slot is reused, so a new recorder may get the number of one stopped
        // earlier.
        const auto free = std::find(recordings.begin(), recordings.end(), nullptr);
        if (free != recordings.end()) {
            *free = std::move(made);
        } else {
            recordings.push_back(std::move(made));
        }
    } else if (recording->recording) {
        DebugConsolePrintf("audio_start_recording: device %d already recording\n", device);
        return -1;
    }
    alcCaptureStart(recording->captureDevice);
    Audio_CheckError("alcCaptureStart");
    recording->recording = true;
    // The slot's position is the recorder number, found by address because the record may be new
    // or already in the table.
    for (size_t i = 0; i < recordings.size(); ++i) {
        if (recordings[i].get() == recording) {
            return static_cast<int>(i);
        }
    }
    DebugConsolePrintf("audio_start_recording: error finding recording device\n");
    return -1;
}

int Audio_StopRecording(int recorder)
{
    SRecordingInfo* recording = Audio_GetRecording(recorder);
    if (!recording || !recording->recording) {
        DebugConsolePrintf("audio_stop_recording : recorder %d is not currently recording\n", recorder);
        return -1;
    }
    // Capture is stopped, the device closed, and only then the record holding its handle
    // destroyed. Samples gathered since the last delivery are not posted.
    alcCaptureStop(recording->captureDevice);
    alcCaptureCloseDevice(recording->captureDevice);
    recordings[static_cast<size_t>(recorder)].reset();
    return 0;
}

void Audio_DeliverRecordings()
{
    for (size_t i = 0; i < recordings.size(); ++i) {
        if (recordings[i] && recordings[i]->recording) {
            Deliver(static_cast<int>(i), *recordings[i]);
        }
    }
}

void Audio_FreeRecordings()
{
    // Stopping empties a slot without removing it, so the count holds during the loop; a slot
    // already empty just prints the message.
    for (size_t i = 0; i < recordings.size(); ++i) {
        Audio_StopRecording(static_cast<int>(i));
    }
    recordings.clear();
}
