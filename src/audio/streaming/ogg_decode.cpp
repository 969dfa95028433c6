/*
 * Handles a sound as a whole, without a channel or a queue. Ogg_ReadSoundInfo opens the sound just
 * long enough to copy its rate, channels and length, whereas DecompressOgg decodes the compressed
 * data in memory into one block and hands that to a new AL buffer. Each call uses a local
 * OggStream, and the vorbis_info it reads belongs to that stream, so Close comes after the last
 * use of it.
 */
#include "audio/streaming/ogg_decode.h"

#include "audio/engine/sound_asset.h"
#include "audio/engine/voice.h"
#include "audio/layer/al.h"
#include "audio/streaming/ogg_stream.h"
#include "core/consoles/console.h"
#include "core/memory/memory_manager.h"
#include "platform/system/file_system.h"

#include <algorithm>
#include <climits>

using namespace zorove_al;

namespace {

int OpenSound(OggStream& stream, const cAudio_Sound* sound)
{
    if (sound->streamed) {
        return stream.OpenDescriptor(sound->streamFile);
    }
    return stream.OpenMemory(sound->compressedData, sound->compressedLength);
}

// Decodes the whole stream into `data`; the bytes decoded.
int64_t DecodeAll(OggStream& stream, uint8_t* data, int64_t size)
{
    int64_t decoded = 0;
    while (decoded < size) {
        int section = 0;
        const int piece = static_cast<int>(std::min<int64_t>(size - decoded, INT_MAX));
        const long got = ov_read(&stream.file, reinterpret_cast<char*>(data + decoded), piece, &section);
        if (got < 0) {
            DebugConsolePrintf("ov_read error: %d\n", static_cast<int>(got));
        }
        // The end of the stream (0) and an error (negative) both stop the loop, and the bytes
        // decoded before an error still count.
        if (got <= 0) {
            break;
        }
        decoded += got;
    }
    return decoded;
}

}  // namespace

void Ogg_ReadSoundInfo(cAudio_Sound* sound)
{
    if (sound->streamed && sound->streamFile == kNoFile) {
        DebugConsolePrintf("can't find file for %s\n", sound->fileName.c_str());
        return;
    }
    OggStream stream;
    // On failure the sound's fields keep the values they had, and no Close is needed because the
    // stream never became open.
    if (OpenSound(stream, sound) != 0) {
        return;
    }
    const vorbis_info* info = stream.Info();
    const ogg_int64_t total = ov_pcm_total(&stream.file, -1);
    sound->sampleRate = static_cast<int32_t>(info->rate);
    sound->channels = info->channels;
    sound->sampleCount = total;
    // 88200 samples at a rate of 44100 give 2.0 seconds. A total the decoder cannot tell gives a
    // length of 0.
    sound->length = total == OV_EINVAL ? 0.0f : static_cast<float>(static_cast<double>(total) / info->rate);
    stream.Close();
}

int DecompressOgg(cAudio_Sound* sound)
{
    if (!sound->compressedData || sound->compressedLength <= 0) {
        return 0;
    }
    DebugConsolePrintf("Decoding ogg %s ...\n", sound->fileName.c_str());
    OggStream stream;
    if (const int result = stream.OpenMemory(sound->compressedData, sound->compressedLength); result != 0) {
        DebugConsolePrintf("Error %d opening ogg stream for %s\n", result, sound->fileName.c_str());
        return 0;
    }
    const vorbis_info* info = stream.Info();
    // Samples are 16 bits wide, so a frame takes 2 bytes in mono and 4 in stereo. The stereo limit
    // below is therefore 536,870,911 frames, which is 2,147,483,644 bytes and still fits an int.
    const int frameBytes = info->channels == 1 ? 2 : 4;
    const ogg_int64_t total = ov_pcm_total(&stream.file, -1);
    // The layer takes buffer sizes as int: a stream claiming more samples cannot be held.
    const int64_t size = total > 0 && total <= INT_MAX / frameBytes ? total * frameBytes : 0;
    // The memory need not be cleared, since only the bytes DecodeAll wrote are passed on. A size
    // of 0 takes the same way out as a failed allocation.
    auto* data = size > 0 ? static_cast<uint8_t*>(MemoryManager_AllocNoClear(static_cast<uint64_t>(size))) : nullptr;
    if (!data) {
        // The total is compared with the divided limit before multiplying, so the figure in the
        // message cannot overflow.
        const long long wanted = total > LLONG_MAX / frameBytes ? LLONG_MAX : static_cast<long long>(total) * frameBytes;
        DebugConsolePrintf("ERROR: failed to allocate buffer of %lld bytes for sound %s\n", wanted,
                           sound->fileName.c_str());
        stream.Close();
        return 0;
    }
    const int64_t decoded = DecodeAll(stream, data, size);
    // A short decode is only reported; the sound goes on with the bytes it has, unless there are
    // none.
    if (decoded != size) {
        DebugConsolePrintf("Ogg unexpected decompressed size: %d (expected: %d)\n", static_cast<int>(decoded),
                           static_cast<int>(size));
    }
    int buffer = 0;
    alGenBuffers(1, &buffer);
    alBufferData(buffer, info->channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16, data, static_cast<int>(decoded),
                 static_cast<int>(info->rate));
    stream.Close();
    Audio_CheckError("DecompressOgg: alBufferData");
    // Asked of the buffer rather than of the process-wide error, which a group's loader thread
    // shares with the main thread.
    int held = 0;
    alGetBufferi(buffer, AL_SIZE, &held);
    if (decoded == 0 || held != decoded) {
        // A buffer that did not take the samples would never free them.
        alDeleteBuffers(1, &buffer);
        MemoryManager_Free(data);
        return 0;
    }
    // The samples are not freed on this path, because the buffer now owns them.
    return buffer;
}
