/*
 * Keeps one AL source fed from one Ogg stream. Open picks the file or the memory data, Start
 * applies looping and the start position and queues the first two pieces, and Service, called pass
 * after pass, refills each buffer the source has finished. A refill that yields nothing marks the
 * stream ended, and what is still queued plays out before Service stops the channel. Init has to
 * come first. The source given to it is only borrowed, while Free releases the buffers and the PCM
 * memory.
 */
#include "audio/streaming/ogg_channel.h"

#include "audio/engine/sound_asset.h"
#include "audio/engine/voice.h"
#include "audio/layer/al.h"
#include "audio/layer/al_lock.h"
#include "audio/streaming/ogg_thread.h"
#include "platform/system/file_system.h"

#include <cstdlib>

using namespace zorove_al;

namespace {

int ChannelSourceState(int source)
{
    int state = AL_INITIAL;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    return state;
}

void ReportPendingError(SOggThread& thread, const char* format)
{
    if (const int error = alGetError(); error != AL_NO_ERROR) {
        thread.ReportError(format, error);
    }
}

}  // namespace

void Ogg_PlaySource(int source, int mask)
{
    // alSetPlayMask names no source, so the lock has to span both calls for this play to use this
    // mask.
    ContextLock held;
    alSetPlayMask(mask);
    alSourcePlay(source);
}

void SOggChannel::Init(int sourceId, int index)
{
    source = sourceId;
    voiceIndex = index;
    Audio_CheckError("SOggChannel before alGenBuffers");
    alGenBuffers(2, buffers);
    Audio_CheckError("SOggChannel alGenBuffers");
    buffersMade = true;
    pcm = static_cast<uint8_t*>(std::malloc(2 * kOggHalfBytes));
}

void SOggChannel::Free()
{
    // Stopping comes first because OpenAL refuses to delete buffers that are still queued on a
    // source.
    Stop();
    if (buffersMade) {
        alDeleteBuffers(2, buffers);
        buffersMade = false;
    }
    std::free(pcm);
    pcm = nullptr;
}

bool SOggChannel::Open(OggErrorLog* log)
{
    state = OggState_Opening;
    int result = 0;
    if (sound->streamed) {
        result = stream.OpenDescriptor(sound->streamFile);
        // kOggNoFile is positive and the decoder's own codes are negative, so the two kinds of
        // failure can be told apart here.
        if (log && result == kOggNoFile) {
            log->ReportError("Could not open Ogg file %s\n", sound->fileName.c_str());
        } else if (log && result != 0) {
            log->ReportError("ov_open returned %d -> %s\n", result, OggErrorText(result));
        }
    } else {
        result = stream.OpenMemory(sound->compressedData, sound->compressedLength);
        if (log && result != 0) {
            log->ReportError("ov_open_callbacks returned %d -> %s\n", result, OggErrorText(result));
        }
    }
    state = result == 0 ? OggState_Opened : OggState_Idle;
    return result == 0;
}

void SOggChannel::Start(SOggThread& thread)
{
    state = loop ? OggState_Looping : OggState_Playing;
    consumed = 0;
    alSourcei(source, AL_BUFFER, 0);
    ReportPendingError(thread, "AL Error %x detaching buffer");
    // A looping source would go round its queue without retiring a buffer, and nothing would be
    // refilled; FillBuffer loops by rewinding the stream instead.
    alSourcei(source, AL_LOOPING, 0);
    ReportPendingError(thread, "AL Error %x set looping to false");
    if (const int64_t start = startMilliseconds; start > 0) {
        const ogg_int64_t total = ov_time_total(&stream.file, -1);
        if (start < total) {
            ov_time_seek(&stream.file, start);
        } else {
            // A raw seek to the last byte still decodes the last packet; the last sample does not.
            ov_pcm_seek(&stream.file, ov_pcm_total(&stream.file, -1));
        }
    }
    if (QueueFirstPieces(thread)) {
        Ogg_PlaySource(source, playMask);
    }
}

bool SOggChannel::QueueFirstPieces(SOggThread& thread)
{
    half = 0;
    if (FillBuffer(thread, buffers[0], state == OggState_Looping) == 0) {
        Stop();
        thread.Deactivate(*this);
        return false;
    }
    // A short sound may fit in one piece: 10,000 bytes without looping fill the first buffer, the
    // second fill returns 0, and only the first buffer is queued.
    const int queued = FillBuffer(thread, buffers[1], state == OggState_Looping) > 0 ? 2 : 1;
    alSourceQueueBuffers(source, queued, buffers);
    return true;
}

void SOggChannel::Seek(SOggThread& thread, int milliseconds)
{
    // Has to be read before EmptySource, which stops the source and so loses the pause.
    const bool paused = ChannelSourceState(source) == AL_PAUSED;
    EmptySource();
    consumed = 0;
    // A stream that had run out of data plays on from the new position.
    state = loop ? OggState_Looping : OggState_Playing;
    ov_time_seek(&stream.file, milliseconds);
    if (!QueueFirstPieces(thread)) {
        return;
    }
    alSourcef(source, AL_SAMPLE_OFFSET, 0.0f);
    // A paused source is paused again without being played, so the mixer never hears it between.
    if (paused) {
        alSourcePause(source);
    } else {
        Ogg_PlaySource(source, playMask);
    }
}

void SOggChannel::Stop()
{
    if (state == OggState_Idle) {
        return;
    }
    EmptySource();
    stream.Close();
    state = OggState_Idle;
    consumed = 0;
}

void SOggChannel::EmptySource()
{
    // Stopping marks the queued buffers as processed, so they can be taken off in one call. The
    // channel queues two at most, which is the room `retired` has.
    alSourceStop(source);
    int processed = 0;
    alGetSourcei(source, AL_BUFFERS_PROCESSED, &processed);
    int retired[2] = {0, 0};
    alSourceUnqueueBuffers(source, processed, retired);
}

bool SOggChannel::Service(SOggThread& thread)
{
    int processed = 0;
    alGetSourcei(source, AL_BUFFERS_PROCESSED, &processed);
    for (; processed > 0; --processed) {
        int buffer = 0;
        alSourceUnqueueBuffers(source, 1, &buffer);
        ++consumed;
        // A 40,000-byte stream that does not loop gives pieces of 16384, 16384 and 7232 bytes and
        // then 0. The buffer that got nothing stays off the queue while the other one may still be
        // sounding.
        if (FillBuffer(thread, buffer, state == OggState_Looping) == 0) {
            state = OggState_Ended;
        } else {
            alSourceQueueBuffers(source, 1, &buffer);
        }
    }
    if (ChannelSourceState(source) != AL_STOPPED) {
        return false;
    }
    // The source also stops when both buffers ran out before this pass came; with fresh data
    // queued it only needs playing again.
    if (state != OggState_Ended) {
        Ogg_PlaySource(source, playMask);
        return false;
    }
    Stop();
    return true;
}

int SOggChannel::FillBuffer(SOggThread& thread, int buffer, bool looping)
{
    if (!pcm) {
        return 0;
    }
    char* area = reinterpret_cast<char*>(pcm) + half * kOggHalfBytes;
    int gathered = 0;
    // A stream that yields nothing between two restarts would otherwise loop for ever.
    bool readSinceRestart = true;
    while (gathered < kOggHalfBytes) {
        int section = 0;
        // ov_read hands out a packet's worth at most, so a piece is gathered over many calls.
        const long got = ov_read(&stream.file, area + gathered, kOggHalfBytes - gathered, &section);
        if (got < 0) {
            thread.ReportError("ov_read returned %d -> %s\n", static_cast<int>(got), OggErrorText(static_cast<int>(got)));
            // A read error drops the bytes gathered so far; the 0 returned makes the caller end
            // the stream.
            gathered = 0;
            break;
        }
        if (got > 0) {
            gathered += static_cast<int>(got);
            readSinceRestart = true;
            continue;
        }
        if (!looping || !readSinceRestart) {
            break;
        }
        if (const int result = ov_raw_seek(&stream.file, 0); result != 0) {
            thread.ReportError("ov_raw_seek returned %d -> %s\n", result, OggErrorText(result));
            break;
        }
        readSinceRestart = false;
    }
    if (gathered > 0) {
        const vorbis_info* info = stream.Info();
        alBufferData(buffer, info->channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16, area, gathered,
                     static_cast<int>(info->rate));
    }
    // Flips even when nothing was read, so the next piece is never decoded over the one handed out
    // just before.
    half ^= 1;
    return gathered;
}
