// The game as the tests assemble it in-process. libvorbis must not load beside the runtime that
// every test program links, so here each music track stays a WAV image of its samples where the
// generator program writes Ogg Vorbis.
#pragma once

#include "datafile/wav.h"
#include "gamedata/waveform.h"

#include <cstdint>
#include <vector>

inline std::vector<uint8_t> MusicAsWav(const std::vector<int16_t>& samples)
{
    return datafile::EncodeWav(1, gamedata::SampleRate, samples);
}
