// Sounds made at run time, in three tables beside the game's assets: buffer sounds (ids 100000 +
// slot) over slices of binary buffers, play queues (200000 + slot) that play buffer sounds one
// after another on one voice, and streams (300000 + slot) of Ogg Vorbis files. A buffer sound's
// samples stay in its binary buffer, whose use count keeps it from being deleted or resized
// meanwhile. Main thread only.
#pragma once

#include <cstdint>

struct cAudio_Sound;
struct CNoise;

int Audio_CreateBufferSound(int32_t buffer, int32_t type, int32_t rate, int32_t offset, int32_t length,
                            int32_t channels);
int Audio_FreeBufferSound(int id);
int Audio_CreatePlayQueue(int32_t type, int32_t rate, int32_t channels);
// The id of the queue's voice, which the first buffer binds without starting it; -1 on failure.
int Audio_QueueSound(int queue, int32_t buffer, int32_t offset, int32_t length);
int Audio_FreePlayQueue(int queue);
// Unqueues and frees the buffers the voice's source has played, each with its playback event.
void Audio_ReleaseQueueBuffers(CNoise* voice, int queueId, bool shutdown);
// The voice table is about to be deleted: no queue keeps a voice.
void Audio_ForgetQueueVoices();
// The tick's step for queues: every queue's voice gives back what it has played.
void Audio_TickQueues();

int Audio_CreateStream(const char* name);
int Audio_DestroyStream(int id);
// Destroyed streams that no streaming channel plays any more are deleted, last slot first.
void Audio_DeleteUnusedStreams();

bool Audio_IsQueueId(int id);
// The record a buffer-sound, queue or stream id names; null otherwise and for destroyed streams.
cAudio_Sound* Audio_GetRuntimeSound(int id);
// Whether the queue or stream exists (a destroyed stream counts until it is deleted).
bool Audio_RuntimeSoundExists(int id);
void Audio_FreeRuntimeSounds();
