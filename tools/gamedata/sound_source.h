// sounds.txt: one recipe per sound effect, synthesized at build time into 16-bit mono samples at
// 44,100 Hz. A block per sound:
//   sound <index> <name> <seconds>
//   tone sine|square|saw|triangle <hertz> [<hertz at the end>] <gain>   a sweep when two pitches
//   noise <gain>                                                         white noise, seeded
//   envelope <attack s> <decay s> <sustain level> <release s>
//   lowpass <hertz>
//   echo <delay s> <feedback>
// The voices are summed, shaped by the envelope, filtered, and scaled down when the peak would
// pass -1 dBFS; identical recipes give identical samples.
#pragma once

#include "gamedata/source_text.h"
#include "gamedata/waveform.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace gamedata {

struct SoundVoice {
    Wave wave = Wave::Sine;
    double from = 440, to = 440;  // hertz at the start and at the end
    double gain = 1;
};

struct SoundRecipe {
    std::string name;
    double seconds = 0;
    std::vector<SoundVoice> voices{};
    double attack = 0.005, decay = 0, sustain = 1, release = 0.01;
    std::optional<double> lowpass{};
    double echoDelay = 0, echoFeedback = 0;
};

// Reads every recipe of the file into its slot of `sounds`.
void ReadSoundSource(const std::vector<SourceLine>& lines, std::vector<std::optional<SoundRecipe>>& sounds);

// The recipe's samples; the noise generator starts from `seed`.
std::vector<int16_t> SynthesizeSound(const SoundRecipe& recipe, uint32_t seed);

}  // namespace gamedata
