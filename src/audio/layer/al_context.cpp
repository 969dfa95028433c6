// The context, its listener and the error state. The current context and the last error are
// process-wide; the last error and the audio tick time are read and written from the main thread
// and the device thread alike, so they are atomic.
#include "audio/layer/al.h"
#include "audio/layer/al_lock.h"
#include "audio/layer/audio_bus.h"
#include "platform/system/critical_section.h"

namespace zorove_al {

namespace {

std::atomic<ALCcontext_struct*> currentContext{nullptr};
std::atomic<int> lastError{AL_NO_ERROR};
std::atomic<int64_t> audioTickTime{0};
std::atomic<int64_t> firstAudioTickTime{0};
std::atomic<int64_t> lastMixTime{0};

void CopyVector(float* to, const float* from)
{
    for (int i = 0; i < 3; ++i) {
        to[i] = from[i];
    }
}

}  // namespace

ALCcontext_struct::~ALCcontext_struct()
{
    // Sources are released first: their queues point at the buffers.
    sources.clear();
    freeSources.clear();
    buffers.clear();
    CriticalSectionDelete(lock);
}

ALCcontext_struct* alcCreateContext(ALCdevice_struct* device)
{
    auto* context = new ALCcontext_struct;
    context->lock = CriticalSectionCreate("audio context");
    context->device = device;
    return context;
}

void alcDestroyContext(ALCcontext_struct* context)
{
    // The mixer reads the current context under the bus lock: once this leaves it, no block that
    // could still use the context is running or can start.
    AudioBusManager::Lock();
    if (currentContext.load() == context) {
        currentContext.store(nullptr);
    }
    AudioBusManager::Unlock();
    delete context;
}

bool alcMakeContextCurrent(ALCcontext_struct* context)
{
    currentContext.store(context);
    return true;
}

ALCcontext_struct* alcGetCurrentContext()
{
    return currentContext.load();
}

int alGetError()
{
    return lastError.exchange(AL_NO_ERROR);
}

void AL_SetError(int error)
{
    if (ALCcontext_struct* context = currentContext.load()) {
        context->error = error;
    }
    lastError.store(error);
}

void AL_SetAudioTickTime(int64_t microseconds)
{
    int64_t unset = 0;
    firstAudioTickTime.compare_exchange_strong(unset, microseconds);
    unset = 0;
    lastMixTime.compare_exchange_strong(unset, microseconds);
    audioTickTime.store(microseconds);
}

int64_t AL_LastMixTime()
{
    return lastMixTime.load();
}

void AL_SetLastMixTime(int64_t microseconds)
{
    lastMixTime.store(microseconds);
}

int64_t AL_AudioFirstTickTime()
{
    return firstAudioTickTime.load();
}

int64_t AL_AudioTickTime()
{
    return audioTickTime.load();
}

void alListener3f(int param, float x, float y, float z)
{
    const float values[3] = {x, y, z};
    ContextLock held;
    if (!held) {
        return;
    }
    if (param == AL_POSITION) {
        CopyVector(held->listenerPosition, values);
    } else if (param == AL_VELOCITY) {
        CopyVector(held->listenerVelocity, values);
    } else {
        AL_SetError(AL_INVALID_ENUM);
    }
}

void alListenerf(int param, float value)
{
    ContextLock held;
    if (!held) {
        return;
    }
    if (param != AL_GAIN) {
        AL_SetError(AL_INVALID_ENUM);
    } else if (!(value >= 0.0f)) {
        AL_SetError(AL_INVALID_VALUE);
    } else {
        held->listenerGain = value;
    }
}

void alListenerfv(int param, const float* values)
{
    ContextLock held;
    if (!held) {
        return;
    }
    switch (param) {
    case AL_POSITION:
    case AL_VELOCITY:
        alListener3f(param, values[0], values[1], values[2]);
        break;
    case AL_GAIN:
        alListenerf(param, values[0]);
        break;
    case AL_ORIENTATION:
        CopyVector(held->listenerAt, values);
        CopyVector(held->listenerUp, values + 3);
        break;
    default:
        AL_SetError(AL_INVALID_ENUM);
    }
}

void alDistanceModel(int model)
{
    ContextLock held;
    if (!held) {
        return;
    }
    if (model == 0 || (model >= AL_INVERSE_DISTANCE && model <= AL_LAST_DISTANCE_MODEL)) {
        held->distanceModel = model;
    } else {
        AL_SetError(AL_INVALID_VALUE);
    }
}

void alSetPlayMask(int mask)
{
    ContextLock held;
    if (held) {
        held->playMask = mask;
    }
}

}  // namespace zorove_al
