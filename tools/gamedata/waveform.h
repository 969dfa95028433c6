// The oscillators the sound effects and the music share: four waves by phase, and white noise from
// a generator of our own, so the samples never depend on the C library's.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace gamedata {

constexpr int32_t SampleRate = 44100;
constexpr double PeakLimit = 0.891250938;  // -1 dBFS

enum class Wave { Sine, Square, Saw, Triangle, Noise };

// The wave of a source's name for it: "sine", "square", "saw", "triangle" or "noise".
std::optional<Wave> WaveNamed(std::string_view name);

// The wave's level at `phase` (0 to 1) of its period, from -1 to 1; noise has none.
double WaveAt(Wave wave, double phase);

// xorshift32 white noise from -1 to 1.
class NoiseGenerator {
public:
    explicit NoiseGenerator(uint32_t seed) : state_(seed == 0 ? 1 : seed) {}
    double Next();

private:
    uint32_t state_;
};

}  // namespace gamedata
