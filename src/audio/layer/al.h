// The audio layer's entry points. Every call acts on the one current context and holds its lock for
// the whole call; the lock is recursive, so an entry point may call another. Calls that name an
// unknown source through a setter do nothing and raise nothing. Errors go both to the context and
// to the process-wide last error, which alGetError answers and resets.
#pragma once

#include "audio/layer/al_types.h"

namespace zorove_al {

ALCcontext_struct* alcCreateContext(ALCdevice_struct* device);
void alcDestroyContext(ALCcontext_struct* context);
bool alcMakeContextCurrent(ALCcontext_struct* context);
ALCcontext_struct* alcGetCurrentContext();

int alGetError();
// Raises error on the current context (or only process-wide when there is none).
void AL_SetError(int error);

// The times of the engine's first and last audio ticks in microseconds: alSourcePlay stamps the
// last on a source, and the mixer starts from the first. The main thread writes them and the
// device thread reads them.
void AL_SetAudioTickTime(int64_t microseconds);
int64_t AL_AudioTickTime();
int64_t AL_AudioFirstTickTime();
// When the mixer last finished a block (microseconds); starts at the first audio tick.
int64_t AL_LastMixTime();
void AL_SetLastMixTime(int64_t microseconds);

void alListener3f(int param, float x, float y, float z);
void alListenerf(int param, float value);
void alListenerfv(int param, const float* values);
void alDistanceModel(int model);
// The listener mask that alSourcePlay copies into the source it starts.
void alSetPlayMask(int mask);

void alGenSources(int n, int* ids);
void alDeleteSources(int n, const int* ids);
void alSourcePlay(int id);
void alSourcePause(int id);
void alSourceStop(int id);
void alSourceQueueBuffers(int id, int n, const int* bufferIds);
void alSourceUnqueueBuffers(int id, int n, int* bufferIds);
void alSourcef(int id, int param, float value);
void alSourcei(int id, int param, int value);
void alSource3f(int id, int param, float x, float y, float z);
void alGetSourcef(int id, int param, float* value);
void alGetSourcei(int id, int param, int* value);
void alSourceSetMask(int id, int mask);
void alSourceSetBus(int id, AudioBus* bus);
// Every source of the current context, deleted ones too, that mixes into `from` mixes into `to`.
void AL_ReplaceSourceBus(const AudioBus* from, AudioBus* to);

void alGenBuffers(int n, int* ids);
void alDeleteBuffers(int n, const int* ids);
void alBufferData(int id, int format, const void* data, int size, int frequency);
void alGetBufferi(int id, int param, int* value);
bool alIsBuffer(int id);
void alBufferOwnData(int id);
void alBufferSetName(int id, const char* name);

int FormatBytesPerSample(int format);
int FormatChannels(int format);

// Lookups in creation order, under the caller's hold of the context lock; none when absent.
ALsource_struct* AL_FindSource(ALCcontext_struct* context, int id);
ALbuffer_struct* AL_FindBuffer(ALCcontext_struct* context, int id);
// Whether any source, live or deleted, has the buffer in its queue.
bool AL_BufferInQueue(const ALCcontext_struct* context, const ALbuffer_struct* buffer);

}  // namespace zorove_al
