// RIFF/WAVE images made into buffers over their "data" bytes in place. The image comes from outside
// (a data file or an audio group file), so every chunk is checked against the image's length before
// it is read, and a chunk that runs past the end fails the image.
#include "audio/layer/wav_image.h"

#include "audio/layer/al.h"
#include "audio/layer/al_lock.h"
#include "core/collections/little_endian.h"

#include <cstring>

namespace zorove_al {

namespace {

constexpr uint64_t kChunkHeaderBytes = 8;
constexpr uint64_t kFormatBytes = 16;
constexpr uint16_t kFormatTagPcm = 1;

struct PcmFormat {
    int channels = 0;
    int rate = 0;
    int bits = 0;
};

bool TagIs(const uint8_t* at, const char (&tag)[5])
{
    return std::memcmp(at, tag, 4) == 0;
}

// False for a format this layer cannot play, so the image fails.
bool ReadFormat(const uint8_t* chunk, uint64_t size, PcmFormat* format)
{
    if (size < kFormatBytes || LittleEndian_Read<uint16_t>(chunk) != kFormatTagPcm) {
        return false;
    }
    format->channels = LittleEndian_Read<uint16_t>(chunk + 2);
    uint32_t rate = LittleEndian_Read<uint32_t>(chunk + 4);
    format->bits = LittleEndian_Read<uint16_t>(chunk + 14);
    // A rate of 0 would never advance the sound; one past int cannot be stored.
    if (rate == 0 || rate > INT32_MAX) {
        return false;
    }
    format->rate = static_cast<int>(rate);
    return true;
}

int FormatFor(int channels, int bits)
{
    if (bits == 8) {
        return channels == 1 ? AL_FORMAT_MONO8 : channels == 2 ? AL_FORMAT_STEREO8 : 0;
    }
    if (bits == 16) {
        return channels == 1 ? AL_FORMAT_MONO16 : channels == 2 ? AL_FORMAT_STEREO16 : 0;
    }
    return 0;
}

}  // namespace

int ALbuffer_FromPCM(const void* data, int size, int channels, int bits, int rate)
{
    int format = FormatFor(channels, bits);
    if (format == 0) {
        return 0;
    }
    ContextLock held;
    if (!held) {
        return 0;
    }
    int id = 0;
    alGenBuffers(1, &id);
    alBufferData(id, format, data, size, rate);
    if (AL_FindBuffer(held.get(), id)->data == nullptr) {
        alDeleteBuffers(1, &id);
        return 0;
    }
    return id;
}

int WAV_CreateBuffer(const void* data, uint64_t length)
{
    const auto* image = static_cast<const uint8_t*>(data);
    if (!image || length < 12 || !TagIs(image, "RIFF") || !TagIs(image + 8, "WAVE")) {
        return 0;
    }
    PcmFormat format;
    bool haveFormat = false;
    uint64_t at = 12;
    while (at <= length && length - at >= kChunkHeaderBytes) {
        const uint8_t* header = image + at;
        uint64_t size = LittleEndian_Read<uint32_t>(header + 4);
        const uint8_t* body = header + kChunkHeaderBytes;
        if (size > length - at - kChunkHeaderBytes) {
            return 0;
        }
        if (TagIs(header, "fmt ")) {
            if (!ReadFormat(body, size, &format)) {
                return 0;
            }
            haveFormat = true;
        } else if (TagIs(header, "data")) {
            if (!haveFormat || size > INT32_MAX) {
                return 0;
            }
            return ALbuffer_FromPCM(body, static_cast<int>(size), format.channels, format.bits, format.rate);
        }
        at += kChunkHeaderBytes + size + (size & 1);
    }
    return 0;
}

}  // namespace zorove_al
