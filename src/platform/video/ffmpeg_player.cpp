// The FFmpeg back end of the media player. One "VideoDecode" thread per player opens the source,
// then, while started, decodes picture after picture and hands each to the frame sink when the
// presentation clock reaches it, keeping the sound sink filled meanwhile. The clock counts from
// the position of the last start: the sound's played samples while the video has sound, else
// the monotonic clock less paused time. Commands from other threads only set fields under the
// player's mutex and wake the thread; events go out with the mutex released, so a sink may
// command again.
#include "platform/video/ffmpeg_media.h"
#include "platform/video/media_player.h"

#include "platform/system/file_system.h"
#include "platform/system/thread.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace {

// The longest the thread sleeps before it looks at the clock and the sound again: a clock the
// tests advance by hand, and a sound device consuming blocks, wake nobody.
constexpr auto kClockPoll = std::chrono::milliseconds(2);
constexpr int64_t kTicksPerSecond = 10000000;

}  // namespace

struct MediaPlayer {
    MediaSource source;
    MediaSinks sinks;
    ThreadRecord thread;

    std::mutex mutex;
    std::condition_variable wake;
    // Commands, under the mutex.
    bool startAsked = false;
    int64_t startPosition = -1;
    bool pauseAsked = false;
    bool closeAsked = false;
    bool quit = false;
    // The clock and the length, under the mutex.
    bool running = false;
    int64_t basePosition = 0;
    int64_t baseTime = 0;
    int64_t duration = 0;
    // The sound clock: on while the sound plays and no test clock is handed in.
    bool soundClock = false;
    bool soundEnded = false;
    int32_t soundRate = 0;
    int64_t soundBase = 0;    // the position of the last flush
    int64_t soundQueued = 0;  // frames handed to the sink since the last flush

    int64_t Now() const
    {
        if (sinks.now != nullptr) return sinks.now(sinks.user);
        const auto since = std::chrono::steady_clock::now().time_since_epoch();
        return std::chrono::duration_cast<std::chrono::nanoseconds>(since).count() / 100;
    }

    int64_t ClockLocked()
    {
        if (!running) return basePosition;
        if (soundClock && soundRate > 0) {
            const int64_t played = sinks.soundPlayed(sinks.user);
            const int64_t position = soundBase + played * kTicksPerSecond / soundRate;
            if (!(soundEnded && played >= soundQueued)) return position;
            // The sound is over before the pictures: the monotonic clock takes over from here.
            soundClock = false;
            basePosition = position;
            baseTime = Now();
        }
        return basePosition + (Now() - baseTime);
    }

    void Post(MediaPlayerEvent event) { sinks.event(sinks.user, event); }
    void Sound(MediaSoundControl control)
    {
        if (sinks.soundControl != nullptr) sinks.soundControl(sinks.user, control);
    }
};

namespace {

// Waits, with the lock held, until a command arrives or `ready` holds; a running clock and a
// sound to feed are polled.
template <typename Ready>
void WaitFor(MediaPlayer& player, std::unique_lock<std::mutex>& lock, bool poll, Ready ready)
{
    while (!(player.startAsked || player.pauseAsked || player.closeAsked || player.quit) && !ready()) {
        if (poll && player.running) player.wake.wait_for(lock, kClockPoll);
        else player.wake.wait(lock);
    }
}

// Hands the sink the sound blocks it has room for; the decoder reads ahead of the pictures for
// them. Without the lock.
void FeedSound(MediaPlayer& player, MediaDecoder& decoder, std::vector<int16_t>& stereo)
{
    for (;;) {
        {
            const std::lock_guard<std::mutex> hold(player.mutex);
            if (!player.running || player.soundEnded) return;
        }
        if (!player.sinks.wantsSound(player.sinks.user)) return;
        int32_t rate = 0;
        const MediaSound got = decoder.NextSound(&stereo, &rate);
        if (got == MediaSound_Later) return;
        const std::lock_guard<std::mutex> hold(player.mutex);
        if (got == MediaSound_End) {
            player.soundEnded = true;
            player.sinks.sound(player.sinks.user, nullptr, 0, player.soundRate);
            return;
        }
        const auto frames = int32_t(stereo.size() / 2);
        if (player.soundRate == 0) player.soundRate = rate;
        if (rate != player.soundRate) continue;  // a rate change mid-stream stays silent
        player.sinks.sound(player.sinks.user, stereo.data(), frames, rate);
        player.soundQueued += frames;
    }
}

// The player's thread: open, then obey commands and present pictures until closed.
uint32_t DecodeThread(ThreadRecord* record)
{
    auto& player = *reinterpret_cast<MediaPlayer*>(record->argument);
    MediaDecoder decoder;
    const bool opened = decoder.Open(std::move(player.source), player.sinks.sound != nullptr);
    const bool sound = opened && decoder.HasSound();
    if (!opened) {
        player.Post(MediaEvent_OpenFailed);
    } else {
        {
            const std::lock_guard<std::mutex> hold(player.mutex);
            player.duration = decoder.Duration();
            player.soundClock = sound && player.sinks.now == nullptr && player.sinks.soundPlayed != nullptr;
            player.soundEnded = !sound;
        }
        if (decoder.Seekable()) player.Post(MediaEvent_SeekCapability);
    }
    bool ended = !opened, havePicture = false;
    int64_t pictureTime = 0, frameDuration = 0, discardBefore = 0;
    std::vector<int16_t> stereo;
    for (;;) {
        if (sound) FeedSound(player, decoder, stereo);
        std::unique_lock<std::mutex> lock(player.mutex);
        WaitFor(player, lock, !ended || sound, [&] {
            if (!player.running || ended) return false;
            if (sound && !player.soundEnded && player.sinks.wantsSound(player.sinks.user)) return true;
            return !havePicture || player.ClockLocked() >= pictureTime;
        });
        if (player.quit) return 0;
        if (player.closeAsked) {
            player.closeAsked = false;
            player.running = false;
            lock.unlock();
            player.Sound(MediaSoundControl_Flush);
            decoder.Close();
            player.Post(MediaEvent_Closed);
            lock.lock();
            while (!player.quit) player.wake.wait(lock);
            return 0;
        }
        if (player.startAsked) {
            const int64_t position = player.startPosition;
            player.startAsked = false;
            const bool moved = position >= 0 && opened && decoder.Seek(position);
            if (moved) {
                player.basePosition = position;
                player.soundBase = position;
                discardBefore = position;
                havePicture = false;
                ended = false;
                player.soundEnded = !sound;
                player.soundQueued = 0;
                player.soundClock = sound && player.sinks.now == nullptr && player.sinks.soundPlayed != nullptr;
            }
            player.baseTime = player.Now();
            player.running = opened && !ended;
            lock.unlock();
            player.Sound(moved ? MediaSoundControl_Flush : MediaSoundControl_Resume);
            if (opened) player.Post(MediaEvent_Started);
            continue;
        }
        if (player.pauseAsked) {
            player.pauseAsked = false;
            player.basePosition = player.ClockLocked();
            player.baseTime = player.Now();
            player.running = false;
            lock.unlock();
            player.Sound(MediaSoundControl_Pause);
            player.Post(MediaEvent_Paused);
            continue;
        }
        if (!player.running || ended) continue;
        if (havePicture && player.ClockLocked() < pictureTime) continue;  // woken for the sound
        const int64_t late = player.ClockLocked() - pictureTime;
        lock.unlock();
        if (havePicture) {
            // A picture more than a frame late is skipped, not converted.
            int32_t width = 0, height = 0;
            const uint8_t* rgba = late > frameDuration ? nullptr : decoder.Convert(&width, &height);
            if (rgba != nullptr) player.sinks.frame(player.sinks.user, rgba, width, height);
            havePicture = false;
        }
        while (decoder.NextPicture(&pictureTime, &frameDuration)) {
            if (pictureTime + frameDuration / 2 >= discardBefore) {
                havePicture = true;
                break;
            }
        }
        discardBefore = 0;
        if (!havePicture) {
            ended = true;
            lock.lock();
            player.basePosition = player.ClockLocked();
            player.baseTime = player.Now();
            player.running = false;
            lock.unlock();
            player.Post(MediaEvent_EndOfPresentation);
        }
    }
}

void Command(MediaPlayer* player, bool MediaPlayer::* field)
{
    {
        const std::lock_guard<std::mutex> hold(player->mutex);
        player->*field = true;
    }
    player->wake.notify_all();
}

MediaPlayer* Create(MediaSource source, const MediaSinks& sinks)
{
    auto* player = new MediaPlayer;
    player->source = std::move(source);
    player->sinks = sinks;
    if (!ThreadStart(&player->thread, DecodeThread, reinterpret_cast<uint64_t>(player), "VideoDecode", 1)) {
        if (player->source.descriptor != kNoFile) FileSystem_Close(player->source.descriptor);
        delete player;
        return nullptr;
    }
    return player;
}

void Start(MediaPlayer* player, int64_t position)
{
    {
        const std::lock_guard<std::mutex> hold(player->mutex);
        player->startPosition = position;
        player->pauseAsked = false;
    }
    Command(player, &MediaPlayer::startAsked);
}

void Pause(MediaPlayer* player) { Command(player, &MediaPlayer::pauseAsked); }

void Close(MediaPlayer* player) { Command(player, &MediaPlayer::closeAsked); }

void Destroy(MediaPlayer* player)
{
    Command(player, &MediaPlayer::quit);
    ThreadJoin(&player->thread);
    delete player;
}

int64_t Duration(MediaPlayer* player)
{
    const std::lock_guard<std::mutex> hold(player->mutex);
    return player->duration;
}

int64_t Position(MediaPlayer* player)
{
    const std::lock_guard<std::mutex> hold(player->mutex);
    return player->ClockLocked();
}

constexpr MediaPlayerBackend FFmpegBackend = {Create, Start, Pause, Close, Destroy, Duration, Position};

}  // namespace

const MediaPlayerBackend& MediaPlayer_FFmpeg() { return FFmpegBackend; }
