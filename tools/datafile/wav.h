// RIFF/WAVE images for the AUDO entries of uncompressed sounds: 16-bit PCM, a "fmt " chunk and a
// "data" chunk. Tests and the asset build call these.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace datafile {

// `samples` holds the frames one after another, `channels` samples each. Throws
// std::invalid_argument for 0 channels, a rate of 0 or a sample count that is no whole number of
// frames.
std::vector<uint8_t> EncodeWav(uint16_t channels, uint32_t rate, std::span<const int16_t> samples);

}  // namespace datafile
