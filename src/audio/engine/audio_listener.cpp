/*
 * Keeps the listener's values on the main thread and copies them to the audio layer. The position,
 * velocity and orientation setters just store, and the layer hears of them at the next Update,
 * which the audio tick calls. The master gain is not part of Update, so its setter passes it on
 * directly. Calls naming a listener that does not exist are ignored or answered with a fixed
 * value.
 */
#include "audio/engine/audio_listener.h"

#include "audio/layer/al.h"
#include "core/consoles/console.h"
#include "stdlib/containers/ds_map_producers.h"

#include <memory>

using namespace zorove_al;

namespace {

// Never destroyed: the audio threads (mixing, streaming, sync groups, group loads, capture) may
// still read it while the process exits.
auto& listener = *new std::unique_ptr<AudioListener>();

// The listener an index names: only 0, and only while it exists.
AudioListener* Named(int index)
{
    return index == 0 ? listener.get() : nullptr;
}

void ReportError(const char* format)
{
    // The format must hold one %d for the error code. Asking after each call ties an error to the
    // value that caused it.
    if (const int error = alGetError(); error != AL_NO_ERROR) {
        DebugConsolePrintf(format, error);
    }
}

}  // namespace

void AudioListener::Update() const
{
    // Without a context the values stay in the record, and a later Update hands them over.
    if (!alcGetCurrentContext()) {
        return;
    }
    alListener3f(AL_POSITION, x, y, z);
    ReportError("Error setting listener position %d\n");
    alListener3f(AL_VELOCITY, vx, vy, vz);
    ReportError("Error setting listener velocity %d\n");
    // The layer takes both vectors in one array, the look-at direction first and then up.
    const float orientation[6] = {lookAtX, lookAtY, lookAtZ, upX, upY, upZ};
    alListenerfv(AL_ORIENTATION, orientation);
    ReportError("Error setting listener orientation %d\n");
}

void AudioListener_Create()
{
    // An existing listener is kept with its position, velocity and gain; just the three values
    // below are set again. They replace the struct's own defaults, which look along -z with +z up.
    if (!listener) {
        listener = std::make_unique<AudioListener>();
    }
    listener->lookAtZ = 1.0f;
    listener->upY = 1.0f;
    listener->upZ = 0.0f;
    listener->Update();
}

void AudioListener_Free()
{
    listener.reset();
}

AudioListener* AudioListener_Get()
{
    return listener.get();
}

void Audio_SetListenerPosition(int index, float x, float y, float z)
{
    if (AudioListener* ear = Named(index)) {
        ear->x = x;
        ear->y = y;
        ear->z = z;
    }
}

void Audio_SetListenerVelocity(int index, float vx, float vy, float vz)
{
    if (AudioListener* ear = Named(index)) {
        ear->vx = vx;
        ear->vy = vy;
        ear->vz = vz;
    }
}

void Audio_SetListenerOrientation(int index, float lookAtX, float lookAtY, float lookAtZ, float upX, float upY, float upZ)
{
    if (AudioListener* ear = Named(index)) {
        ear->lookAtX = lookAtX;
        ear->lookAtY = lookAtY;
        ear->lookAtZ = lookAtZ;
        ear->upX = upX;
        ear->upY = upY;
        ear->upZ = upZ;
    }
}

void Audio_SetMasterGain(int index, float gain)
{
    if (AudioListener* ear = Named(index)) {
        // NaN fails the comparison and becomes 0 too.
        ear->gain = gain >= 0.0f ? gain : 0.0f;
        alListenerf(AL_GAIN, ear->gain);
    }
}

float Audio_GetMasterGain(int index)
{
    const AudioListener* ear = Named(index);
    // An unknown listener reads as silent, whereas an unknown group's gain reads as 1.
    return ear ? ear->gain : 0.0f;
}

int32_t Audio_GetListenerData(int index)
{
    const AudioListener* ear = Named(index);
    if (!ear) {
        return -1;
    }
    const DsMapEntry entries[] = {
        {"x", ear->x, nullptr},           {"y", ear->y, nullptr},           {"z", ear->z, nullptr},
        {"vx", ear->vx, nullptr},         {"vy", ear->vy, nullptr},         {"vz", ear->vz, nullptr},
        {"lookat_x", ear->lookAtX, nullptr}, {"lookat_y", ear->lookAtY, nullptr}, {"lookat_z", ear->lookAtZ, nullptr},
        {"up_x", ear->upX, nullptr},      {"up_y", ear->upY, nullptr},      {"up_z", ear->upZ, nullptr},
    };
    return CreateDsMap(entries);
}

int32_t Audio_GetListenerInfo(int index)
{
    // Tests the index alone, so listener 0 is described even before it is created or after it is
    // freed.
    if (index != 0) {
        return -1;
    }
    const DsMapEntry entries[] = {{"name", 0.0, "default"}, {"mask", 1.0, nullptr}, {"index", 0.0, nullptr}};
    return CreateDsMap(entries);
}

int Audio_GetListenerCount()
{
    return 1;
}
