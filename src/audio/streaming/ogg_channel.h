// A stream channel: plays one voice's Ogg sound by decoding it in 16 KB pieces into two AL buffers
// queued on the voice's source, refilling each once the mixer has retired it. The main thread
// only writes the request fields and reads `active`, both under the owning thread's mutex; every
// other field belongs to the streaming thread.
#pragma once

#include "audio/streaming/ogg_stream.h"

#include <atomic>
#include <cstdint>
#include <limits>

struct cAudio_Sound;
struct OggErrorLog;
struct SOggThread;

constexpr int kOggHalfBytes = 16384;

enum OggCommand : uint8_t {
    OggCommand_Play = 0x01,
    OggCommand_Loop = 0x02,
    OggCommand_Stop = 0x08,
    OggCommand_StartPosition = 0x10,
};

enum OggStreamState { OggState_Idle, OggState_Opening, OggState_Opened, OggState_Playing, OggState_Looping, OggState_Ended };

// Plays a source with a listener mask; no other thread can set another mask in between.
void Ogg_PlaySource(int source, int mask);

struct SOggChannel {
    OggStream stream;
    uint8_t* pcm = nullptr;  // two halves of kOggHalfBytes, one per AL buffer
    int half = 0;
    int buffers[2] = {0, 0};
    int source = -1;
    int voiceIndex = -1;
    cAudio_Sound* sound = nullptr;
    int state = OggState_Idle;
    bool loop = false;
    int playMask = 1;
    std::atomic<int> startMilliseconds{0};
    bool buffersMade = false;
    std::atomic<int> consumed{0};  // buffers refilled since the stream started or was sought

    // The request, under the thread's mutex.
    bool active = false;
    uint8_t command = 0;
    cAudio_Sound* requestedSound = nullptr;
    int listenerMask = 1;
    float startSeconds = 0.0f;

    // For sync groups.
    float previousGain = 1.0f;
    int64_t samplesPlayed = 0;
    int64_t streamLength = std::numeric_limits<int64_t>::max();

    // Serves engine source index `index` through AL source `sourceId`.
    void Init(int sourceId, int index);
    void Free();
    // Opens the current sound from its file or its data in memory; false leaves the channel idle.
    bool Open(OggErrorLog* log);
    void Start(SOggThread& thread);
    void Stop();
    // Sets the stream to `milliseconds` and plays from there, paused again when it was paused.
    void Seek(SOggThread& thread, int milliseconds);
    // Queues refilled buffers and restarts a source that ran dry; returns true when the channel
    // has played its last buffer and gone idle.
    bool Service(SOggThread& thread);
    // Bytes decoded into the current half and handed to `buffer`; 0 when nothing could be read.
    int FillBuffer(SOggThread& thread, int buffer, bool looping);

private:
    // Decodes and queues the first two pieces; false, with the channel stopped and inactive, when
    // nothing could be read.
    bool QueueFirstPieces(SOggThread& thread);
    void EmptySource();
};
