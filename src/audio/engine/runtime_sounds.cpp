/*
 * Creates and frees the sounds a script makes while the game runs, and reports played queue
 * buffers to it through async events. An id is its table's base plus a slot, so the id of a freed
 * slot is given out again. Queueing makes a buffer sound over a slice of a binary buffer, binds a
 * voice to the queue when it has none, and queues the layer buffer on that voice's source. The
 * tick later unqueues what was played, frees those buffer sounds and posts the events. A binary
 * buffer's use count rises with each buffer sound made over it and falls when that sound is
 * released.
 */
#include "audio/engine/runtime_sounds.h"

#include "audio/engine/sound_asset.h"
#include "audio/engine/voice.h"
#include "audio/layer/al.h"
#include "audio/streaming/ogg_audio.h"
#include "core/consoles/console.h"
#include "core/errors/script_error.h"
#include "core/runtime/startup_settings.h"
#include "core/streams/buffer_table.h"
#include "io/async/async_requests.h"
#include "io/sandbox/file_sandbox.h"
#include "io/sandbox/sandbox_files.h"
#include "platform/system/file_system.h"
#include "stdlib/containers/ds_map_producers.h"

#include <algorithm>
#include <memory>
#include <vector>

using namespace zorove_al;

namespace {

constexpr int kPlaybackEvent = 74;
constexpr int kBufferSoundGrowth = 16;
constexpr int32_t kBufferU8 = 1;
constexpr int32_t kSoundBufferS16 = 4;
constexpr int32_t kStereo = 1;

using SoundTable = std::vector<std::unique_ptr<cAudio_Sound>>;

// Never destroyed, as every table of this file: the audio threads (mixing, streaming, sync
// groups, group loads, capture) may still read them while the process exits.
auto& bufferSounds = *new SoundTable();
// Buffer sounds freed while a queue's source still held their layer buffer: their ids are free,
// but the layer buffer and the binary buffer's use stay until the source gives the buffer back.
auto& detachedSounds = *new SoundTable();
auto& queues = *new SoundTable();
auto& streams = *new SoundTable();

// Null for an id below the base, past the table's end or on an empty slot. The subtraction is done
// in 64 bits because a very negative id less the base would overflow an int.
cAudio_Sound* Slot(SoundTable& table, int id, int base)
{
    const int64_t slot = static_cast<int64_t>(id) - base;
    return slot >= 0 && slot < static_cast<int64_t>(table.size()) ? table[static_cast<size_t>(slot)].get() : nullptr;
}

// The first free slot of a table, which grows by `growth` entries when it has none.
size_t FreeSlot(SoundTable& table, size_t growth)
{
    // The slot is not reserved: until the caller stores a record there, another call returns the
    // same one. With a growth of 16, an empty table gives slot 0 and gets 16 entries; once those
    // are full the next call gives slot 16 and the table has 32.
    const auto free = std::find(table.begin(), table.end(), nullptr);
    if (free != table.end()) {
        return static_cast<size_t>(free - table.begin());
    }
    const size_t slot = table.size();
    table.resize(table.size() + growth);
    return slot;
}

// The event's buffer_id is the binary buffer's index, not the buffer sound's id, and is -1 when no
// buffer sound held the layer buffer.
void PostPlayback(int queueId, int bufferId, bool shutdown)
{
    const DsMapEntry entries[] = {
        {"queue_id", static_cast<double>(queueId), nullptr},
        {"buffer_id", static_cast<double>(bufferId), nullptr},
        {"queue_shutdown", shutdown ? 1.0 : 0.0, nullptr},
    };
    PostAsyncEvent(CreateDsMap(entries), kPlaybackEvent);
}

// Undoes the count that Audio_CreateBufferSound added, so it must run once per buffer sound. A
// binary buffer that no longer exists is passed over.
void ReleaseBinaryBuffer(const cAudio_Sound& sound)
{
    if (IBuffer* binary = Buffer_Get(sound.sourceBuffer)) {
        if (--binary->asyncUsers < 0) {
            DebugConsolePrintf("Decrementing buffer ref count to less than zero\n");
        }
    }
}

// Frees the buffer sound playing the layer buffer, detached or not; its binary buffer's index, or -1.
int FreeBufferSoundOf(int alBuffer)
{
    for (size_t i = 0; i < bufferSounds.size(); ++i) {
        if (bufferSounds[i] && bufferSounds[i]->alBuffer == alBuffer) {
            // Read before the call below, which may destroy the record.
            const int binary = bufferSounds[i]->sourceBuffer;
            Audio_FreeBufferSound(kBufferSoundBase + static_cast<int>(i));
            return binary;
        }
    }
    for (auto it = detachedSounds.begin(); it != detachedSounds.end(); ++it) {
        if ((*it)->alBuffer == alBuffer) {
            const int binary = (*it)->sourceBuffer;
            ReleaseBinaryBuffer(**it);
            // Erasing destroys the record, and its destructor deletes the layer buffer, which the
            // source has given back by now.
            detachedSounds.erase(it);
            return binary;
        }
    }
    return -1;
}

// Unqueues n played buffers of a source, freeing each one's buffer sound with its event.
void ReleasePlayed(int source, int n, int queueId, bool toQueue, bool shutdown)
{
    for (int i = 0; i < n; ++i) {
        int alBuffer = 0;
        // The buffer has to leave the source before its sound is freed; otherwise the layer would
        // refuse the delete and the sound would end up detached. Buffers come off oldest first, so
        // the events follow the order of play.
        alSourceUnqueueBuffers(source, 1, &alBuffer);
        const int binary = FreeBufferSoundOf(alBuffer);
        if (toQueue) {
            PostPlayback(queueId, binary, shutdown);
        }
    }
}

// The voice the queue's buffers went on, while it still belongs to the queue: a released voice
// may have been given to another sound since.
CNoise* BoundVoice(cAudio_Sound* queue, int queueId)
{
    if (queue->queueVoice && queue->queueVoice->soundId != queueId) {
        queue->queueVoice = nullptr;
    }
    return queue->queueVoice;
}

int SourceValue(int source, int param)
{
    // Stays 0 if the layer writes nothing, which callers then take as no played buffers.
    int value = 0;
    alGetSourcei(source, param, &value);
    return value;
}

}  // namespace

bool Audio_IsQueueId(int id)
{
    return id >= kQueueBase && id < kStreamBase;
}

// Checks the request, points a new layer buffer at the slice and returns the sound's id, or -1.
// The record enters the table only at the end, so a failure on the way leaves the slot free.
int Audio_CreateBufferSound(int32_t buffer, int32_t type, int32_t rate, int32_t offset, int32_t length,
                            int32_t channels)
{
    if (type != kBufferU8 && type != kSoundBufferS16) {
        ScriptError("audio_create_buffer_sound: unsupported format (use buffer_u8,buffer_s16)");
        return -1;
    }
    IBuffer* binary = Buffer_Get(buffer);
    if (!binary) {
        DebugConsolePrintf("audio_create_buffer_sound: Invalid buffer id: %d\n", buffer);
        return -1;
    }
    // A grow buffer moves its bytes as it grows, under the layer's feet.
    if (binary->kind == BufferKind_Grow) {
        DebugConsolePrintf("audio_create_buffer_sound: unsupported buffer type (buffer_grow)\n");
        return -1;
    }
    if (binary->size == 0) {
        DebugConsolePrintf("audio_create_buffer_sound: not queueing data, buffer %d is empty\n", buffer);
        return -1;
    }
    // A rate out of range is corrected rather than refused: 4000 becomes 8000.
    rate = std::clamp(rate, 8000, 48000);
    if (channels < 0 || channels > 2) {
        ScriptError("audio_create_buffer_sound: channels should be audio_mono, audio_stereo, or audio_3d");
        return -1;
    }
    offset = std::max(offset, 0);
    // The sum is taken in 64 bits, since an offset near the int limit plus a length would wrap
    // round and pass the check.
    if (length < 0 || static_cast<int64_t>(binary->size) < static_cast<int64_t>(offset) + length) {
        DebugConsolePrintf("audio_create_buffer_sound: not enough data in buffer to create sound with offset %d length %d",
                           offset, length);
        return -1;
    }
    // A length of 0 means the rest of the buffer: size 1000 with offset 200 gives 800 bytes.
    if (length == 0) {
        length = binary->size - offset;
    }
    const size_t slot = FreeSlot(bufferSounds, kBufferSoundGrowth);
    auto sound = std::make_unique<cAudio_Sound>();
    int alBuffer = 0;
    alGenBuffers(1, &alBuffer);
    if (Audio_CheckError("Audio_CreateBufferSound(1)") != AL_NO_ERROR) {
        return -1;
    }
    // Only the value 1 gives two channels; 0 and 2 both make a mono buffer.
    const bool stereo = channels == kStereo;
    const int format = type == kBufferU8 ? (stereo ? AL_FORMAT_STEREO8 : AL_FORMAT_MONO8)
                                         : (stereo ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16);
    alBufferData(alBuffer, format, binary->data + offset, length, rate);
    // Stored before the error check, so that on failure the record's destructor deletes the layer
    // buffer.
    sound->alBuffer = alBuffer;
    if (Audio_CheckError("Audio_CreateBufferSound(2)") != AL_NO_ERROR) {
        DebugConsolePrintf("audio_create_buffer_sound: can't create buffer from this data - please check the parameters");
        return -1;
    }
    sound->gain.Reset(1.0f);
    sound->channels = stereo ? 2 : 1;
    const int bytesPerSample = type == kBufferU8 ? 1 : 2;
    // Bytes to sample frames to seconds: 32000 bytes of 16-bit mono at 16000 Hz are 16000 frames,
    // so 1 second; in stereo they last half a second.
    sound->length = static_cast<float>(length) / static_cast<float>(bytesPerSample * sound->channels) / static_cast<float>(rate);
    sound->sourceBuffer = buffer;
    // Counted after the last way to fail, so the early returns have no use to give back.
    ++binary->asyncUsers;
    bufferSounds[slot] = std::move(sound);
    return kBufferSoundBase + static_cast<int>(slot);
}

// Returns 1 when the id is freed, even if the layer buffer has to wait detached, and 0 when it
// names no buffer sound.
int Audio_FreeBufferSound(int id)
{
    cAudio_Sound* sound = Slot(bufferSounds, id, kBufferSoundBase);
    if (!sound) {
        return 0;
    }
    for (int i = 0; i < Audio_VoiceCount(); ++i) {
        if (Audio_GetVoice(i)->soundId == id) {
            Audio_StopVoice(Audio_GetVoice(i), true);
        }
    }
    auto& slot = bufferSounds[static_cast<size_t>(id - kBufferSoundBase)];
    // The layer refuses to delete a buffer still queued on a source, whose mixer reads the binary
    // buffer's bytes: that sound waits, detached, for the queue to give its buffer back.
    alDeleteBuffers(1, &sound->alBuffer);
    if (alIsBuffer(sound->alBuffer)) {
        // Clears the error raised by the refused delete, so that a later check does not blame
        // another call for it.
        alGetError();
        // The move leaves the slot null, so the id is free at once while the record lives on in
        // the other table.
        detachedSounds.push_back(std::move(slot));
        return 1;
    }
    // Marks the buffer as gone, so the record's destructor does not try to delete it again.
    sound->alBuffer = -1;
    ReleaseBinaryBuffer(*sound);
    slot.reset();
    return 1;
}

// Stores only the format that later buffers are queued with; no voice is taken until the first of
// them arrives.
int Audio_CreatePlayQueue(int32_t type, int32_t rate, int32_t channels)
{
    if (channels < 0 || channels > 2) {
        ScriptError("audio_create_play_queue: channels should be audio_mono, audio_stereo, or audio_3d");
        return -1;
    }
    // Together with the cap below this keeps the rate within 1000 to 48000: 500 becomes 1000 and
    // 96000 becomes 48000.
    rate = std::max(rate, 1000);
    if (type != kBufferU8 && type != kSoundBufferS16) {
        ScriptError("audio_create_play_queue: unsupported format (use buffer_u8,buffer_s16)");
        return -1;
    }
    const size_t slot = FreeSlot(queues, 1);
    auto queue = std::make_unique<cAudio_Sound>();
    queue->gain.Reset(1.0f);
    queue->alBuffer = -1;
    queue->length = 0.0f;
    queue->sampleRate = std::min(rate, 48000);
    queue->queueDataType = type;
    queue->queueChannels = channels;
    queue->isQueue = true;
    queues[slot] = std::move(queue);
    const int id = kQueueBase + static_cast<int>(slot);
    DebugConsolePrintf("create queue %d\n", id);
    return id;
}

int Audio_QueueSound(int queueId, int32_t buffer, int32_t offset, int32_t length)
{
    if (!Startup.audio || !Audio_Enabled()) {
        return -1;
    }
    cAudio_Sound* queue = Slot(queues, queueId, kQueueBase);
    if (!queue) {
        DebugConsolePrintf("audio_queue_buffer_sound: Invalid queue id: %d\n", queueId);
        return -1;
    }
    const int bufferSound =
        Audio_CreateBufferSound(buffer, queue->queueDataType, queue->sampleRate, offset, length, queue->queueChannels);
    // A failed creation gives -1, for which Audio_GetSound returns null, so this one check covers
    // every refusal above.
    const cAudio_Sound* sound = Audio_GetSound(bufferSound);
    if (!sound) {
        DebugConsolePrintf("audio_queue_buffer_sound: Invalid buffer sound id: %d\n", bufferSound);
        return -1;
    }
    // Later buffers go on the same voice for as long as it belongs to this queue; once it has been
    // lost, a new one is allocated.
    if (!BoundVoice(queue, queueId)) {
        AudioPlayParams params;
        params.InitPlain(queueId, 10.0, false);
        CNoise* voice = Audio_AllocateVoice(queueId, 10.0f);
        if (!voice) {
            DebugConsolePrintf("audio_queue_buffer_sound: Failed to find free voice\n");
            // Without this the buffer sound just made would stay in the table and keep its binary
            // buffer in use, with no id returned to free it by.
            Audio_FreeBufferSound(bufferSound);
            return -1;
        }
        Audio_BindVoice(voice, params);
        queue->queueVoice = voice;
    }
    const int source = Audio_VoiceSource(queue->queueVoice);
    alSourceQueueBuffers(source, 1, &sound->alBuffer);
    Audio_CheckError("audio_queue_buffer_sound (queueing buffer)");
    // A looping source would replay its queue instead of marking buffers as played, and the tick
    // would have none to give back.
    alSourcei(source, AL_LOOPING, 0);
    return queue->queueVoice->voiceId;
}

void Audio_ReleaseQueueBuffers(CNoise* voice, int queueId, bool shutdown)
{
    if (!voice) {
        return;
    }
    const int source = Audio_VoiceSource(voice);
    // The buffers are freed in any case, but events are posted only if the voice still plays a
    // queue.
    ReleasePlayed(source, SourceValue(source, AL_BUFFERS_PROCESSED), queueId, Audio_IsQueueId(voice->soundId), shutdown);
}

int Audio_FreePlayQueue(int queueId)
{
    cAudio_Sound* queue = Slot(queues, queueId, kQueueBase);
    if (!queue) {
        return 0;
    }
    if (CNoise* voice = BoundVoice(queue, queueId)) {
        const int source = Audio_VoiceSource(voice);
        // Stopping marks every queued buffer as played.
        alSourcePlay(source);
        // The play before this is needed because a queue's voice is bound without being started,
        // and in OpenAL stopping a source that has never played does nothing.
        alSourceStop(source);
        // The script gets one event for each buffer still queued, with queue_shutdown set.
        ReleasePlayed(source, SourceValue(source, AL_BUFFERS_PROCESSED), queueId, true, true);
        Audio_StopVoice(voice, true);
    }
    queues[static_cast<size_t>(queueId - kQueueBase)].reset();
    return 1;
}

// Looks the voice up by sound id; a queue without one gives null, which Audio_ReleaseQueueBuffers
// ignores.
void Audio_TickQueues()
{
    for (size_t i = 0; i < queues.size(); ++i) {
        if (queues[i]) {
            const int id = kQueueBase + static_cast<int>(i);
            Audio_ReleaseQueueBuffers(Audio_FindVoiceOfSound(id), id, false);
        }
    }
}

// The save folder is tried first, so a saved file hides a bundled one of the same name.
int Audio_CreateStream(const char* name)
{
    FileHandle file = File_OpenSaveFile(name);
    if (file == kNoFile) file = File_OpenBundleFile(name);
    if (file == kNoFile) {
        DebugConsolePrintf("audio_create_stream : could not file file '%s'\n", name);
        return -1;
    }
    const size_t slot = FreeSlot(streams, 1);
    auto stream = std::make_unique<cAudio_Sound>();
    stream->gain.Reset(1.0f);
    stream->streamed = true;
    stream->compressed = true;
    stream->alBuffer = 0;
    stream->length = 0.0f;
    stream->fileName = name;
    // The record owns the open file from here; its destructor closes it.
    stream->streamFile = file;
    streams[slot] = std::move(stream);
    return kStreamBase + static_cast<int>(slot);
}

int Audio_DestroyStream(int id)
{
    if (id < kStreamBase || id >= kVoiceBase) {
        DebugConsolePrintf("audio_destroy_stream : Invalid stream id: %d\n", id);
        return -1;
    }
    cAudio_Sound* stream = Slot(streams, id, kStreamBase);
    if (!stream) {
        return -1;
    }
    for (int i = 0; i < Audio_VoiceCount(); ++i) {
        if (Audio_GetVoice(i)->soundId == id) {
            Audio_StopVoice(Audio_GetVoice(i), true);
        }
    }
    // Only marked, as a streaming channel may still be using the record. Lookups through
    // Audio_GetRuntimeSound stop finding it now, and the slot stays taken until
    // Audio_DeleteUnusedStreams clears it.
    stream->destroyed = true;
    return 1;
}

void Audio_DeleteUnusedStreams()
{
    for (size_t i = streams.size(); i-- > 0;) {
        if (streams[i] && streams[i]->destroyed && !COggAudio::SoundInUse(streams[i].get())) {
            // Empties the slot without shrinking the table, so the ids of other streams stay
            // valid.
            streams[i].reset();
        }
    }
}

// BoundVoice reads through the stored pointer, so it must be cleared before the voices are
// deleted.
void Audio_ForgetQueueVoices()
{
    for (const auto& queue : queues) {
        if (queue) {
            queue->queueVoice = nullptr;
        }
    }
}

cAudio_Sound* Audio_GetRuntimeSound(int id)
{
    if (cAudio_Sound* sound = Slot(bufferSounds, id, kBufferSoundBase)) {
        return sound;
    }
    if (cAudio_Sound* queue = Slot(queues, id, kQueueBase)) {
        return queue;
    }
    cAudio_Sound* stream = Slot(streams, id, kStreamBase);
    return stream && !stream->destroyed ? stream : nullptr;
}

bool Audio_RuntimeSoundExists(int id)
{
    return Slot(queues, id, kQueueBase) || Slot(streams, id, kStreamBase);
}

void Audio_FreeRuntimeSounds()
{
    for (size_t i = 0; i < bufferSounds.size(); ++i) {
        // This may move sounds to the detached table, which is why that table is dealt with after
        // the loop.
        Audio_FreeBufferSound(kBufferSoundBase + static_cast<int>(i));
    }
    for (const auto& detached : detachedSounds) {
        ReleaseBinaryBuffer(*detached);
    }
    detachedSounds.clear();
    bufferSounds.clear();
    queues.clear();
    streams.clear();
}
