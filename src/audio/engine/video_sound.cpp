/*
 * Plays the sound of videos by giving the video player a table of functions, with one layer source
 * behind each handle. Samples collect in a pending list, are cut into short blocks and go out
 * through a small ring of buffers. Played blocks are taken back before the code looks for a free
 * buffer or works out the position. The count of played frames runs from the last flush.
 */
#include "audio/engine/video_sound.h"

#include "audio/layer/al.h"
#include "audio/streaming/ogg_channel.h"
#include "io/video/video_playback.h"

#include <deque>
#include <mutex>
#include <vector>

using namespace zorove_al;

namespace {

// Four blocks of a twentieth of a second keep at most about 0.2 seconds queued. At 48000 Hz a
// block is 2400 frames, or 9600 bytes.
constexpr int kBlocks = 4;
constexpr int kBlocksPerSecond = 20;

// One video's source. The player's thread queues and the main thread reads the played count, so
// everything here is under the mutex.
struct VideoSoundSource {
    std::mutex mutex;
    int source = 0;
    int buffers[kBlocks] = {};
    // Once opened, a buffer is either in this list or in the queued one, never in both.
    std::vector<int> free;
    struct Queued {
        int buffer;
        int64_t frames;
    };
    std::deque<Queued> queued;
    int64_t retiredFrames = 0;  // frames of the blocks played out since the last flush
    std::vector<int16_t> pending;
    int32_t rate = 0;
    bool paused = false;

    // Takes back the blocks the source has played.
    void Reclaim()
    {
        int processed = 0;
        alGetSourcei(source, AL_BUFFERS_PROCESSED, &processed);
        for (; processed > 0 && !queued.empty(); --processed) {
            int buffer = 0;
            alSourceUnqueueBuffers(source, 1, &buffer);
            retiredFrames += queued.front().frames;
            // The source gives buffers back in the order they were queued, so the front entry
            // matches the one just unqueued and supplies its frame count.
            free.push_back(queued.front().buffer);
            queued.pop_front();
        }
    }

    // The caller holds the mutex and makes sure that a buffer is free and that pending holds at
    // least this many frames. A frame is two 16-bit samples, hence 4 bytes and 2 list entries.
    void Submit(int64_t frames)
    {
        const int buffer = free.back();
        free.pop_back();
        alBufferData(buffer, AL_FORMAT_STEREO16, pending.data(), int(frames * 4), rate);
        alSourceQueueBuffers(source, 1, &buffer);
        queued.push_back({buffer, frames});
        pending.erase(pending.begin(), pending.begin() + frames * 2);
        int state = 0;
        alGetSourcei(source, AL_SOURCE_STATE, &state);
        // Starts the first block, and restarts a source that ran dry and stopped. While paused,
        // blocks are only queued.
        if (!paused && state != AL_PLAYING) Ogg_PlaySource(source, 1);
    }

    void Flush()
    {
        alSourceStop(source);
        // Stopping marks the queued blocks as played, so this takes them back. It also adds to
        // retiredFrames, which is therefore zeroed afterwards.
        Reclaim();
        pending.clear();
        retiredFrames = 0;
    }
};

void* Open()
{
    auto* sound = new VideoSoundSource;
    alGenSources(1, &sound->source);
    if (sound->source == 0) {
        delete sound;
        return nullptr;
    }
    alSourcei(sound->source, AL_DISTANCE_MODEL, 0);
    alSourcei(sound->source, AL_SOURCE_NO_SPATIALISATION, 1);
    alGenBuffers(kBlocks, sound->buffers);
    sound->free.assign(sound->buffers, sound->buffers + kBlocks);
    return sound;
}

bool WantsBlock(void* handle)
{
    auto* sound = static_cast<VideoSoundSource*>(handle);
    const std::lock_guard<std::mutex> hold(sound->mutex);
    sound->Reclaim();
    return !sound->free.empty();
}

// A null stereo pointer signals the end of the sound.
void Queue(void* handle, const int16_t* stereo, int32_t frames, int32_t rate)
{
    auto* sound = static_cast<VideoSoundSource*>(handle);
    const std::lock_guard<std::mutex> hold(sound->mutex);
    if (rate <= 0) return;
    // A block has a single rate, so samples left over from another rate are dropped rather than
    // mixed in.
    if (rate != sound->rate) sound->pending.clear();
    sound->rate = rate;
    if (stereo != nullptr) sound->pending.insert(sound->pending.end(), stereo, stereo + size_t(frames) * 2);
    // For example, 3000 pending frames at 48000 Hz send one block of 2400 and keep 600 for the
    // next call. With no buffer free, everything waits in pending.
    const int64_t block = rate / kBlocksPerSecond;
    sound->Reclaim();
    while (!sound->free.empty() && int64_t(sound->pending.size() / 2) >= block) sound->Submit(block);
    // The end of the sound sends the last partial block.
    if (stereo == nullptr && !sound->free.empty() && !sound->pending.empty())
        sound->Submit(int64_t(sound->pending.size() / 2));
}

void Control(void* handle, MediaSoundControl control)
{
    auto* sound = static_cast<VideoSoundSource*>(handle);
    const std::lock_guard<std::mutex> hold(sound->mutex);
    switch (control) {
    case MediaSoundControl_Pause:
        sound->paused = true;
        alSourcePause(sound->source);
        break;
    case MediaSoundControl_Resume:
        sound->paused = false;
        // With nothing queued there is nothing to start; the next submitted block starts the
        // source.
        if (!sound->queued.empty()) Ogg_PlaySource(sound->source, 1);
        break;
    case MediaSoundControl_Flush:
        // A flush also ends a pause, so the next block plays at once.
        sound->paused = false;
        sound->Flush();
        break;
    }
}

int64_t Played(void* handle)
{
    auto* sound = static_cast<VideoSoundSource*>(handle);
    const std::lock_guard<std::mutex> hold(sound->mutex);
    sound->Reclaim();
    int offset = 0;
    alGetSourcei(sound->source, AL_SAMPLE_OFFSET, &offset);
    // The offset counts from the first buffer still queued, so retired blocks are added: two
    // blocks of 2400 frames and an offset of 600 give 5400.
    return sound->retiredFrames + offset;
}

void SetVideoGain(void* handle, float gain)
{
    auto* sound = static_cast<VideoSoundSource*>(handle);
    const std::lock_guard<std::mutex> hold(sound->mutex);
    alSourcef(sound->source, AL_GAIN, gain);
}

void Close(void* handle)
{
    auto* sound = static_cast<VideoSoundSource*>(handle);
    {
        // The inner scope releases the lock before the delete, since the mutex is a member of the
        // object being destroyed.
        const std::lock_guard<std::mutex> hold(sound->mutex);
        // Empties the source first; the buffers are deleted last, when no source holds them.
        sound->Flush();
        alDeleteSources(1, &sound->source);
        alDeleteBuffers(kBlocks, sound->buffers);
    }
    delete sound;
}

// Filled by position, so the order must match the fields of VideoSoundOutput. Being static, it
// outlives the pointer handed to the player.
constexpr VideoSoundOutput Output = {Open, WantsBlock, Queue, Control, Played, SetVideoGain, Close};

}  // namespace

void VideoSound_Install() { Video_SetSoundOutput(&Output); }

void VideoSound_Uninstall() { Video_SetSoundOutput(nullptr); }
