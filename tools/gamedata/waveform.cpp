/*
 * Gives sound code its raw levels: a wave is looked up by name and sampled by phase without state,
 * while noise steps a generator that keeps its own.
 */
#include "gamedata/waveform.h"

#include <cmath>
#include <numbers>
#include <utility>

namespace gamedata {

std::optional<Wave> WaveNamed(std::string_view name)
{
    static const std::pair<std::string_view, Wave> waves[] = {{"sine", Wave::Sine},         {"square", Wave::Square},
                                                              {"saw", Wave::Saw},           {"triangle", Wave::Triangle},
                                                              {"noise", Wave::Noise}};
    for (const auto& [known, wave] : waves) {
        if (name == known) return wave;
    }
    return std::nullopt;
}

double WaveAt(Wave wave, double phase)
{
    switch (wave) {
    case Wave::Sine: return std::sin(2 * std::numbers::pi * phase);
    case Wave::Square: return phase < 0.5 ? 1 : -1;
    case Wave::Saw: return 2 * phase - 1;
    // Rises from -1 at phase 0 to 1 at 0.5, then falls through 0 at 0.75.
    case Wave::Triangle: return phase < 0.5 ? 4 * phase - 1 : 3 - 4 * phase;
    case Wave::Noise: break;
    }
    return 0;
}

double NoiseGenerator::Next()
{
    // These steps never turn a nonzero state into zero, where it would stick. The largest state,
    // 4294967295, gives 2 - 1 = 1.
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return state_ / 2147483647.5 - 1;
}

}  // namespace gamedata
