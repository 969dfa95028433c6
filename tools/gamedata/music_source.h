// music/*.trk: one music track per file, rendered at build time into 16-bit mono samples at
// 44,100 Hz (and then encoded as Ogg Vorbis). The file:
//   track <sound index> <name>
//   tempo <beats per minute>            four beats to the bar
//   steps <steps per bar>
//   instrument <name> <wave> <gain>     wave: sine, square, saw, triangle or noise
//     envelope <attack s> <decay s> <sustain level> <release s>
//     lowpass <hertz>
//   bar <name>
//     <instrument> <step> ...           one step per word: a note (C4, F#3, Bb2), "x" (a hit at
//                                       A4, for noise), "-" holding the note before, "." rest
//   play <bar name> ...                 the bars in playing order; play lines add up
// A track lasts its whole bars exactly, and what sounds past its end (releases of the last notes)
// is heard from its start, so every track loops without a seam.
#pragma once

#include "gamedata/sound_source.h"
#include "gamedata/source_text.h"
#include "gamedata/waveform.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace gamedata {

struct Instrument {
    std::string name;
    Wave wave = Wave::Sine;
    double gain = 1;
    double attack = 0.005, decay = 0, sustain = 1, release = 0.05;
    std::optional<double> lowpass{};
};

struct MusicNote {
    int32_t instrument = 0;  // index into MusicTrack::instruments
    int32_t step = 0;        // the first step of the note within its bar
    int32_t length = 1;      // in steps, holds included
    double hertz = 440;
};

struct MusicTrack {
    std::string name;
    double tempo = 120;
    int32_t steps = 8;
    std::vector<Instrument> instruments{};
    std::vector<std::vector<MusicNote>> bars{};  // in playing order
};

// Reads the track of one file into its slot of `tracks`; a slot `sounds` fills already is refused.
void ReadMusicSource(const std::vector<SourceLine>& lines, const std::vector<std::optional<SoundRecipe>>& sounds,
                     std::vector<std::optional<MusicTrack>>& tracks);

// The track's samples, whole bars long; the noise starts from `seed`.
std::vector<int16_t> RenderTrack(const MusicTrack& track, uint32_t seed);

// The number of samples the track's bars last.
size_t TrackSampleCount(const MusicTrack& track);

}  // namespace gamedata
