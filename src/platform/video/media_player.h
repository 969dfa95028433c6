// The media player: one video source decoded on a thread of its own ("VideoDecode"), each picture
// handed to a frame sink as RGBA bytes (R, G, B, A in memory, rows without padding) when its
// presentation time comes, and the sound to a sound sink as 16-bit interleaved stereo at the
// stream's own rate. The player reports what happens as events from its thread. Times are in
// 100-ns units. The engine reaches a player only through a back-end table, so tests can script
// one; FFmpeg is the real back end, and this layer is the only code that includes its headers.
#pragma once

#include <cstdint>
#include <string>

enum MediaPlayerEvent {
    MediaEvent_Started,
    MediaEvent_Paused,
    MediaEvent_Stopped,
    MediaEvent_Closed,
    MediaEvent_EndOfPresentation,
    MediaEvent_Error,
    MediaEvent_SeekCapability,
    // The source could not be opened; nothing follows but the close.
    MediaEvent_OpenFailed,
};

// A local file as a descriptor the player takes over (read through our own I/O, no protocol
// allowed), or an http or https URL.
struct MediaSource {
    int32_t descriptor = -1;
    std::string url;
};

enum MediaSoundControl { MediaSoundControl_Pause, MediaSoundControl_Resume, MediaSoundControl_Flush };

struct MediaSinks {
    void* user = nullptr;
    // On the player's thread, never under a lock of the player.
    void (*event)(void* user, MediaPlayerEvent event) = nullptr;
    void (*frame)(void* user, const uint8_t* rgba, int32_t width, int32_t height) = nullptr;
    // The sound, on the player's thread; a null `sound` leaves it undecoded. wantsSound answers
    // whether another block fits; a block of null samples marks the end of the sound.
    bool (*wantsSound)(void* user) = nullptr;
    void (*sound)(void* user, const int16_t* stereo, int32_t frames, int32_t rate) = nullptr;
    void (*soundControl)(void* user, MediaSoundControl control) = nullptr;
    // Sample frames played since the last flush; while the sound plays, the presentation clock
    // follows it.
    int64_t (*soundPlayed)(void* user) = nullptr;
    // A clock of 100-ns units to present by instead of the monotonic one less paused time (and
    // of the sound's); null: the system's.
    int64_t (*now)(void* user) = nullptr;
};

struct MediaPlayer;

struct MediaPlayerBackend {
    // Starts the player's thread, which opens the source and then waits for a start.
    MediaPlayer* (*create)(MediaSource source, const MediaSinks& sinks);
    // From the current position (position < 0) or at a position.
    void (*start)(MediaPlayer* player, int64_t position);
    void (*pause)(MediaPlayer* player);
    // Stops decoding and frees the source; MediaEvent_Closed follows.
    void (*close)(MediaPlayer* player);
    // Joins the thread and frees the player; no event follows.
    void (*destroy)(MediaPlayer* player);
    int64_t (*duration)(MediaPlayer* player);
    int64_t (*position)(MediaPlayer* player);
};

const MediaPlayerBackend& MediaPlayer_FFmpeg();
