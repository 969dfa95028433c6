// The music's audio files: Ogg Vorbis through libvorbisenc. Only the generator program links this:
// libvorbis exports the same names as the runtime's own Ogg decoder, so nothing that links the
// runtime may load it.
#pragma once

#include <cstdint>
#include <vector>

namespace gamedata {

// Mono samples at the generator's sample rate as Ogg Vorbis at quality 0.4, in one stream of a
// fixed serial number, so identical samples give identical bytes. The result is decoded again
// with libvorbisfile, and data that does not give back exactly as many samples is refused.
std::vector<uint8_t> EncodeOggVorbis(const std::vector<int16_t>& samples);

}  // namespace gamedata
