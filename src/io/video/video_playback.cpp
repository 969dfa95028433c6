/*
 * Plays one video at a time through a media player back end. Video_Open builds a VideoPlayer,
 * gives the back end the sink functions and asks for the start; the sinks then run on the player's
 * thread, storing pictures in the frame buffer, passing sound on and moving the state. Video_Tick,
 * on the main thread, carries out the closing steps and the discard after a failed open.
 * VIDEOMutex guards the frame and the replacement of Current, while each player's own lock guards
 * its state changes.
 */
#include "io/video/video_playback.h"

#include "core/consoles/console.h"
#include "io/async/async_requests.h"
#include "platform/system/critical_section.h"
#include "platform/system/file_system.h"
#include "stdlib/containers/ds_map_producers.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

namespace {

// The numeric order matters: comparisons with VideoState_Ending split the states in which the
// video can still run from the closing ones.
enum VideoState : int32_t {
    VideoState_Created = 0,
    VideoState_Opening = 1,
    VideoState_Playing = 2,
    VideoState_Stopped = 4,
    VideoState_Paused = 5,
    VideoState_Ending = 6,
    VideoState_Closing = 7,
    VideoState_Closed = 8,
    VideoState_Released = 9,
};

constexpr int64_t kTicksPerMillisecond = 10000;

constinit CriticalSection VIDEOMutex;

struct VideoPlayer {
    CriticalSection lock;  // the state and the flags the player's thread sets
    std::atomic<int32_t> state{VideoState_Created};
    std::atomic<bool> loop{false};
    std::atomic<bool> seekable{false};
    std::atomic<bool> openFailed{false};
    // Negative until a volume has been applied, so the first tick sees a difference from
    // requestedVolume and applies it.
    double appliedVolume = -1.0;
    double requestedVolume = 1.0;
    MediaPlayer* media = nullptr;
    void* sound = nullptr;  // the sound output's source, when the video plays sound
    // Under VIDEOMutex.
    std::vector<uint8_t> frame;
    int32_t width = 0, height = 0;
};

const MediaPlayerBackend* Backend = nullptr;
const VideoSoundOutput* SoundOutput = nullptr;
int64_t (*Clock)() = nullptr;
VideoPlayer* Current = nullptr;

const MediaPlayerBackend& ActiveBackend() { return Backend != nullptr ? *Backend : MediaPlayer_FFmpeg(); }

// The one way the state changes. From 6 on only the closing steps move it, so an event arriving
// after a close was asked cannot bring the video back. True when the state became `next`.
bool SetState(VideoPlayer* player, int32_t next)
{
    // Held across the check and the store, so a change from the other thread cannot slip in
    // between the two.
    const CriticalSectionLock hold(&player->lock);
    const int32_t now = player->state.load();
    const bool closingStep = (now == VideoState_Ending && next == VideoState_Closing) ||
                             (now == VideoState_Closing && next == VideoState_Closed) ||
                             (now == VideoState_Closed && next == VideoState_Released);
    if (now >= VideoState_Ending && !closingStep) return false;
    player->state.store(next);
    return true;
}

void PostVideoEvent(const char* type)
{
    const DsMapEntry entries[] = {{"type", 0, type}};
    PostAsyncEvent(CreateDsMap(entries), kVideoAsyncSubtype);
}

// On the player's thread.
void OnEvent(void* user, MediaPlayerEvent event)
{
    auto* player = static_cast<VideoPlayer*>(user);
    switch (event) {
    case MediaEvent_Started:
        if (SetState(player, VideoState_Playing)) PostVideoEvent("video_start");
        break;
    case MediaEvent_Paused: SetState(player, VideoState_Paused); break;
    case MediaEvent_Stopped: SetState(player, VideoState_Stopped); break;
    case MediaEvent_Closed: SetState(player, VideoState_Closed); break;
    case MediaEvent_EndOfPresentation:
        // A looping video is restarted at position 0 and its state is not moved to ending, so no
        // closing step begins. Once a close was asked, the loop flag no longer counts.
        if (player->loop.load() && player->state.load() < VideoState_Ending) ActiveBackend().start(player->media, 0);
        else SetState(player, VideoState_Ending);
        break;
    case MediaEvent_Error: SetState(player, VideoState_Ending); break;
    case MediaEvent_SeekCapability: player->seekable.store(true); break;
    // Only a flag is set, because discarding joins this very thread; Video_Tick does it on the
    // main thread.
    case MediaEvent_OpenFailed: player->openFailed.store(true); break;
    }
}

// On the player's thread.
void OnFrame(void* user, const uint8_t* rgba, int32_t width, int32_t height)
{
    auto* player = static_cast<VideoPlayer*>(user);
    // Four bytes per pixel, widened to size_t before multiplying: 1920 x 1080 gives 8294400 bytes.
    const size_t size = size_t(width) * size_t(height) * 4;
    const CriticalSectionLock hold(&VIDEOMutex);
    if (player->frame.size() != size) player->frame.assign(size, 0);
    std::memcpy(player->frame.data(), rgba, size);
    player->width = width;
    player->height = height;
}

int64_t OnNow(void*) { return Clock(); }

bool OnWantsSound(void* user) { return SoundOutput->wantsBlock(static_cast<VideoPlayer*>(user)->sound); }

void OnSound(void* user, const int16_t* stereo, int32_t frames, int32_t rate)
{
    SoundOutput->queue(static_cast<VideoPlayer*>(user)->sound, stereo, frames, rate);
}

void OnSoundControl(void* user, MediaSoundControl control)
{
    SoundOutput->control(static_cast<VideoPlayer*>(user)->sound, control);
}

int64_t OnSoundPlayed(void* user) { return SoundOutput->played(static_cast<VideoPlayer*>(user)->sound); }

// After the player's thread is joined: nothing feeds the source any more.
void StopMedia(VideoPlayer* player)
{
    if (player->media != nullptr) ActiveBackend().destroy(player->media);
    player->media = nullptr;
    if (player->sound != nullptr) SoundOutput->close(player->sound);
    player->sound = nullptr;
}

void Discard(VideoPlayer* player)
{
    // Must come before the lock: destroying the media joins the player's thread, which may be
    // waiting for VIDEOMutex in OnFrame, so holding it here would deadlock.
    StopMedia(player);
    const CriticalSectionLock hold(&VIDEOMutex);
    if (Current == player) Current = nullptr;
    delete player;
}

bool HasMedia() { return Current != nullptr && Current->media != nullptr; }

// The volume is the gain of the player's own source.
void ApplyVolume(VideoPlayer* player)
{
    player->appliedVolume = player->requestedVolume;
    if (player->sound != nullptr) SoundOutput->setGain(player->sound, float(player->appliedVolume));
}

}  // namespace

void Video_SetBackend(const MediaPlayerBackend* backend) { Backend = backend; }

void Video_SetClock(int64_t (*now)()) { Clock = now; }

void Video_SetSoundOutput(const VideoSoundOutput* output) { SoundOutput = output; }

void Video_Open(MediaSource source)
{
    if (Current != nullptr && Current->state.load() != VideoState_Released) {
        DebugConsolePrintf("Please close video player before attempting to play a new one\n");
        if (source.descriptor != kNoFile) FileSystem_Close(source.descriptor);
        return;
    }
    // A released player stays in Current after its video ended, so it is discarded here to make
    // room for the next.
    if (Current != nullptr) Discard(Current);
    auto* player = new VideoPlayer;
    MediaSinks sinks;
    sinks.user = player;
    sinks.event = OnEvent;
    sinks.frame = OnFrame;
    if (Clock != nullptr) sinks.now = OnNow;
    if (SoundOutput != nullptr) player->sound = SoundOutput->open();
    // Without a source the sound sinks stay unset, so OnSound and its siblings are not called with
    // a null source.
    if (player->sound != nullptr) {
        sinks.wantsSound = OnWantsSound;
        sinks.sound = OnSound;
        sinks.soundControl = OnSoundControl;
        sinks.soundPlayed = OnSoundPlayed;
    }
    // The start is asked for at once: the player starts once its thread has opened the source.
    player->state.store(VideoState_Opening);
    {
        const CriticalSectionLock hold(&VIDEOMutex);
        Current = player;
    }
    player->media = ActiveBackend().create(std::move(source), sinks);
    if (player->media == nullptr) {
        DebugConsolePrintf("Video player being freed\n");
        Discard(player);
        return;
    }
    ActiveBackend().start(player->media, -1);
}

void Video_Tick()
{
    VideoPlayer* player = Current;
    if (player == nullptr) return;
    if (player->openFailed.load()) {
        DebugConsolePrintf("Video player being freed\n");
        Discard(player);
        return;
    }
    if (player->requestedVolume != player->appliedVolume) ApplyVolume(player);
    // The state moves to 7 before close is called, so the request is made once and the Closed
    // event that follows finds the state it needs: a step straight from 6 to 8 would be refused.
    if (player->state.load() == VideoState_Ending && player->media != nullptr &&
        SetState(player, VideoState_Closing)) {
        ActiveBackend().close(player->media);
    }
    if (player->state.load() == VideoState_Closed && SetState(player, VideoState_Released)) {
        // Media and sound go now, but the player object stays in Current with state 9, which lets
        // Video_Open replace it.
        StopMedia(player);
        {
            const CriticalSectionLock hold(&VIDEOMutex);
            // With the frame empty, Video_CopyFrame returns false from here on.
            player->frame = {};
        }
        PostVideoEvent("video_end");
    }
}

void Video_EndGame()
{
    // Discards in whatever state the player is, without the closing steps, so no video_end event
    // is posted from here.
    if (Current != nullptr) Discard(Current);
}

void Video_Close()
{
    // Only marks the state; the next Video_Tick asks the back end to close.
    if (HasMedia()) SetState(Current, VideoState_Ending);
}

void Video_Pause()
{
    // The state turns to paused only when the player reports MediaEvent_Paused, so Video_GetStatus
    // may lag behind this call.
    if (HasMedia() && Current->state.load() < VideoState_Ending) ActiveBackend().pause(Current->media);
}

void Video_Resume()
{
    if (HasMedia() && Current->state.load() < VideoState_Ending) ActiveBackend().start(Current->media, -1);
}

void Video_SeekTo(double milliseconds)
{
    if (!HasMedia()) return;
    if (!Current->seekable.load()) {
        DebugConsolePrintf("Error seeking video (No capability)\n");
        return;
    }
    // For example 1500 ms becomes 15000000 ticks of 100 ns. Negative input becomes 0, and the
    // upper bound stays below the int64_t maximum of about 9.22e18, so the cast does not overflow.
    const double ticks = std::clamp(milliseconds * double(kTicksPerMillisecond), 0.0, 9.0e18);
    ActiveBackend().start(Current->media, int64_t(ticks));
}

void Video_SetLoop(bool loop)
{
    if (Current != nullptr) Current->loop.store(loop);
}

bool Video_IsLooping() { return Current != nullptr && Current->loop.load(); }

void Video_SetVolume(double volume)
{
    if (Current == nullptr || volume == Current->appliedVolume) return;
    Current->requestedVolume = volume;
    // Without media the request just waits, and Video_Tick applies it.
    if (Current->media != nullptr) ApplyVolume(Current);
}

double Video_GetVolume()
{
    if (!HasMedia() || Current->appliedVolume < 0) return 1.0;
    return Current->appliedVolume;
}

double Video_GetDuration()
{
    // Integer division drops the fraction: 15009999 ticks give 1500 ms.
    return HasMedia() ? double(ActiveBackend().duration(Current->media) / kTicksPerMillisecond) : 0.0;
}

double Video_GetPosition()
{
    return HasMedia() ? double(ActiveBackend().position(Current->media) / kTicksPerMillisecond) : 0.0;
}

int32_t Video_GetStatus()
{
    if (Current == nullptr) return 0;
    switch (Current->state.load()) {
    case VideoState_Opening: return 1;
    case VideoState_Playing: return 2;
    case VideoState_Paused: return 3;
    default: return 0;
    }
}

int32_t Video_GetDrawStatus()
{
    return Current == nullptr || Current->state.load() == VideoState_Released ? -1 : 0;
}

int32_t Video_GetWidth()
{
    const CriticalSectionLock hold(&VIDEOMutex);
    return Current != nullptr ? Current->width : 0;
}

int32_t Video_GetHeight()
{
    const CriticalSectionLock hold(&VIDEOMutex);
    return Current != nullptr ? Current->height : 0;
}

bool Video_CopyFrame(uint8_t* destination, int32_t width, int32_t height)
{
    const CriticalSectionLock hold(&VIDEOMutex);
    if (Current == nullptr || Current->frame.empty() || width <= 0 || height <= 0) return false;
    // Copies one unbroken run of bytes and does not re-cut rows, so width must match the picture's
    // for the rows to line up. A larger destination keeps its old contents past the picture's end.
    const size_t size = std::min(size_t(width) * size_t(height) * 4, Current->frame.size());
    std::memcpy(destination, Current->frame.data(), size);
    return true;
}
