/*
 * Builds a sound image in memory, a 44-byte header and then the samples, with numbers stored
 * lowest byte first whatever the host's byte order. EncodeWav refuses unusable input before it
 * writes anything, and works out the data size first because the header states it ahead of the
 * samples.
 */
#include "datafile/wav.h"

#include <stdexcept>

namespace datafile {

namespace {

constexpr uint32_t wavHeaderSize = 44;

void Put(std::vector<uint8_t>& out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

void PutTag(std::vector<uint8_t>& out, const char (&tag)[5])
{
    out.insert(out.end(), tag, tag + 4);
}

}  // namespace

std::vector<uint8_t> EncodeWav(uint16_t channels, uint32_t rate, std::span<const int16_t> samples)
{
    if (channels == 0 || rate == 0) throw std::invalid_argument("a WAV image needs at least one channel and a rate above 0");
    if (samples.size() % channels != 0) throw std::invalid_argument("the samples are no whole number of frames");
    const uint64_t dataSize = samples.size() * 2;
    // Leaves room for the header, so the 32-bit RIFF size below cannot wrap.
    if (dataSize > UINT32_MAX - wavHeaderSize) throw std::invalid_argument("the samples do not fit a WAV image");
    const uint32_t blockAlign = 2u * channels;
    std::vector<uint8_t> out;
    out.reserve(wavHeaderSize + dataSize);
    PutTag(out, "RIFF");
    // The RIFF size leaves out its own tag and size field: two mono samples are 4 bytes of data
    // and give 40.
    Put(out, static_cast<uint32_t>(wavHeaderSize - 8 + dataSize), 4);
    PutTag(out, "WAVE");
    PutTag(out, "fmt ");
    Put(out, 16, 4);
    Put(out, 1, 2);  // PCM
    Put(out, channels, 2);
    Put(out, rate, 4);
    Put(out, rate * blockAlign, 4);
    Put(out, blockAlign, 2);
    Put(out, 16, 2);
    PutTag(out, "data");
    Put(out, static_cast<uint32_t>(dataSize), 4);
    for (int16_t sample : samples) Put(out, static_cast<uint16_t>(sample), 2);
    return out;
}

}  // namespace datafile
