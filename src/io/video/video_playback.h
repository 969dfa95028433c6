// Video playback: one video at a time, decoded by the media player of the platform layer. The
// player's state (the table below) changes only through one function under the player's lock,
// from the player's thread (its events) and the main thread (the builtins and the tick):
//   0 created, 1 open and start asked, 2 playing, 4 stopped, 5 paused, 6 ending (close asked),
//   7 closing, 8 closed by the player, 9 released ("video_end" posted).
// Once the state is 6 or above only the closing steps move it (7, 8, 9); later events are
// ignored. Each start posts "video_start" and the release "video_end", as async events of
// subtype 70. The newest picture waits in a frame buffer of the player's own under "VIDEOMutex",
// from which the main thread copies it. Everything else runs on the main thread.
#pragma once

#include "platform/video/media_player.h"

#include <cstdint>

constexpr int32_t kVideoAsyncSubtype = 70;

// Opens and starts the source (taking over its descriptor); a player not yet released keeps
// playing and the console says so. The open itself runs on the player's thread: a failed one
// discards the player at the next tick, with no event.
void Video_Open(MediaSource source);
// The per-tick update, after the draw: the volume, the close steps and a failed open's discard.
void Video_Tick();
// At game end, before the audio engine and the async list go: the player's thread is joined and
// the player, its sound source and its frame buffer are freed.
void Video_EndGame();

void Video_Close();
void Video_Pause();
void Video_Resume();
void Video_SeekTo(double milliseconds);
void Video_SetLoop(bool loop);
bool Video_IsLooping();
void Video_SetVolume(double volume);
double Video_GetVolume();
// Milliseconds; 0 without a player.
double Video_GetDuration();
double Video_GetPosition();
// 1 opening, 2 playing, 3 paused, else 0.
int32_t Video_GetStatus();
// -1 without a player or once released, else 0.
int32_t Video_GetDrawStatus();
// The picture's size; 0 until the first picture.
int32_t Video_GetWidth();
int32_t Video_GetHeight();
// Copies up to width x height x 4 bytes of the newest picture; false without a player or picture.
bool Video_CopyFrame(uint8_t* destination, int32_t width, int32_t height);

// The sound output the audio engine hands down while it runs: a source of the player's own that
// keeps four blocks of about 50 ms queued. Without it (the engine off) the sound is not decoded.
// Every entry but open and close is called from the player's thread too.
struct VideoSoundOutput {
    // A new source; null when none can be made.
    void* (*open)();
    // Whether another block fits in the source's queue.
    bool (*wantsBlock)(void* source);
    // Samples of 16-bit interleaved stereo; null samples: the sound ends, the partial block goes.
    void (*queue)(void* source, const int16_t* stereo, int32_t frames, int32_t rate);
    void (*control)(void* source, MediaSoundControl control);
    // Sample frames played since the source was opened or flushed.
    int64_t (*played)(void* source);
    void (*setGain)(void* source, float gain);
    void (*close)(void* source);
};
void Video_SetSoundOutput(const VideoSoundOutput* output);

// The clock the player presents pictures by, in 100-ns units; null restores the monotonic one.
// Tests advance a clock of their own.
void Video_SetClock(int64_t (*now)());

// The media player back end; the FFmpeg one unless a test scripts its own (null restores it).
void Video_SetBackend(const MediaPlayerBackend* backend);
