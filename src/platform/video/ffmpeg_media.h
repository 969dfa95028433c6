// The FFmpeg side of the media player: a video source opened under our limits and read picture by
// picture, converted to RGBA. Shared by the player's decode thread and the container fuzz target.
// Only src/platform/video includes FFmpeg headers; this header keeps them out.
#pragma once

#include "platform/video/media_player.h"

#include <cstdint>
#include <memory>
#include <vector>

struct MediaDecoderState;

enum MediaSound { MediaSound_Samples, MediaSound_Later, MediaSound_End };

// The limits every source opens under.
inline constexpr int32_t kMediaMaxSide = 8192;
inline constexpr int64_t kMediaMaxPixels = int64_t(8192) * 4320;

class MediaDecoder {
public:
    MediaDecoder();
    ~MediaDecoder();
    MediaDecoder(const MediaDecoder&) = delete;
    MediaDecoder& operator=(const MediaDecoder&) = delete;

    // A local descriptor (taken over) or an http(s) URL; false when it cannot be played. The sound
    // is decoded only when asked for.
    bool Open(MediaSource source, bool withSound);
    // Bytes held in memory, through the same reader, lists and limits (for the fuzz target).
    bool OpenBytes(const uint8_t* bytes, size_t size);
    int64_t Duration() const;  // 100-ns units; 0 when unknown
    bool Seekable() const;
    // The next picture: false at the end or on an error. Its presentation time (100-ns units from
    // the stream's start) and its frame duration come back; the picture is kept for Convert.
    bool NextPicture(int64_t* time, int64_t* frameDuration);
    // The last picture as RGBA rows without padding; null for a picture outside the limits.
    const uint8_t* Convert(int32_t* width, int32_t* height);
    // A seek drops the packets read ahead and restarts both decoders.
    bool Seek(int64_t time);
    // Whether the sound is decoded: asked for, present and within 8 to 192 kHz and 8 channels.
    bool HasSound() const;
    // The next block of 16-bit interleaved stereo samples at the stream's rate; Later when the
    // pictures' packets would have to be read too far ahead first.
    MediaSound NextSound(std::vector<int16_t>* stereo, int32_t* rate);
    // Frees the source and everything decoded from it.
    void Close();

private:
    std::unique_ptr<MediaDecoderState> state_;
};

// FFmpeg's warnings and errors go to the platform log unless quiet (the fuzz target).
void MediaDecoder_SetLogQuiet(bool quiet);
