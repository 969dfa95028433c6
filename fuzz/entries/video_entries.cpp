// The video container reader: the bytes through the player's own reader, allow-lists and limits,
// at most 30 pictures decoded and converted and 30 blocks of sound, a seek, then everything freed.
#include "fuzz/entries/reader_entries.h"

#include "platform/video/ffmpeg_media.h"

#include <vector>

void FuzzRead_VideoContainer(std::span<const uint8_t> bytes)
{
    constexpr int kMostPictures = 30;
    MediaDecoder_SetLogQuiet(true);
    MediaDecoder decoder;
    if (!decoder.OpenBytes(bytes.data(), bytes.size())) return;
    int64_t time = 0, frameDuration = 0;
    for (int picture = 0; picture < kMostPictures && decoder.NextPicture(&time, &frameDuration); ++picture) {
        int32_t width = 0, height = 0;
        decoder.Convert(&width, &height);
    }
    std::vector<int16_t> stereo;
    int32_t rate = 0;
    for (int block = 0; block < kMostPictures && decoder.NextSound(&stereo, &rate) == MediaSound_Samples; ++block) {
    }
    decoder.Seek(decoder.Duration() / 2);
}
