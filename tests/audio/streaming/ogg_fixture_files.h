// The Ogg Vorbis tones the build writes (tools/ogg_tone), read whole, and sounds that hold them
// in memory as a compressed sound of the data file does.
#pragma once

#include "audio/engine/sound_asset.h"

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

inline std::vector<uint8_t> OggFixture(const std::string& name)
{
    std::ifstream file(std::string(ZOROVE_OGG_FIXTURES) + "/" + name + ".ogg", std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// A sound of `kind` (102 compressed, 103 decoded on load) over `bytes`, which must outlive it.
inline cAudio_Sound* OggSound(const std::vector<uint8_t>& bytes, int kind)
{
    auto* sound = new cAudio_Sound;
    Audio_SetKind(sound, kind);
    sound->gain.Reset(1.0f);
    sound->fileName = "snd_tone";
    sound->compressedData = bytes.data();
    sound->compressedLength = static_cast<int32_t>(bytes.size());
    return sound;
}
