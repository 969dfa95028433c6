/*
 * Parses sound recipes into indexed slots and renders a recipe into 16-bit samples.
 * ReadSoundSource opens a slot at each "sound" line and hands the lines after it to
 * ReadRecipeLine, which fills that recipe. SynthesizeSound then mixes the voices and passes each
 * sample through low-pass, envelope and echo in that order, before the whole sound is scaled to
 * integers. Rendering uses only the recipe and the seed.
 */
#include "gamedata/sound_source.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

namespace gamedata {

namespace {

constexpr double MaxSoundSeconds = 60;

// Noise is refused here although it is a named wave, because it has no pitch and is written with
// its own "noise" line.
Wave ReadWave(const SourceLine& line)
{
    const std::optional<Wave> wave = WaveNamed(line.words[1]);
    if (!wave || *wave == Wave::Noise) line.Fail("unknown wave \"" + line.words[1] + "\"");
    return *wave;
}

void ReadTone(const SourceLine& line, SoundRecipe& recipe)
{
    if (line.words.size() != 4 && line.words.size() != 5) line.Fail("\"tone\" takes a wave, one or two pitches and a gain");
    // The gain is the last word in both forms. "tone sine 440 880 0.5" sweeps from 440 to 880,
    // while "tone sine 440 0.5" has no end pitch and copies the start pitch into it.
    SoundVoice voice{ReadWave(line), ParseBounded(line, 2, 20000), 0, ParseBounded(line, line.words.size() - 1, 1)};
    voice.to = line.words.size() == 5 ? ParseBounded(line, 3, 20000) : voice.from;
    recipe.voices.push_back(voice);
}

// "tone" and "noise" lines each add a voice; a repeated line of another kind overwrites the
// earlier values.
void ReadRecipeLine(const SourceLine& line, SoundRecipe& recipe)
{
    const std::string& key = line.words[0];
    if (key == "tone") {
        ReadTone(line, recipe);
    } else if (key == "noise") {
        line.ExpectWords(2);
        recipe.voices.push_back({Wave::Noise, 0, 0, ParseBounded(line, 1, 1)});
    } else if (key == "envelope") {
        line.ExpectWords(5);
        recipe.attack = ParseBounded(line, 1, MaxSoundSeconds);
        recipe.decay = ParseBounded(line, 2, MaxSoundSeconds);
        recipe.sustain = ParseBounded(line, 3, 1);
        recipe.release = ParseBounded(line, 4, MaxSoundSeconds);
    } else if (key == "lowpass") {
        line.ExpectWords(2);
        recipe.lowpass = ParseBounded(line, 1, 20000);
    } else if (key == "echo") {
        line.ExpectWords(3);
        recipe.echoDelay = ParseBounded(line, 1, 2);
        // Feedback stays below 1 so that each repeat is quieter than the one before and the echo
        // dies away.
        recipe.echoFeedback = ParseBounded(line, 2, 0.9);
    } else {
        line.Fail("unknown sound setting \"" + key + "\"");
    }
}

// The envelope's level t seconds into the sound, whose last sample lies at `end` seconds: the
// release reaches silence exactly there, so no sound ends in a click.
double Envelope(const SoundRecipe& r, double t, double end)
{
    // With an attack or decay of 0 its test cannot hold, so neither division meets a zero. With
    // attack 0.1, decay 0.2 and sustain 0.5, the level at 0.2 seconds is 1 - 0.5 * 0.1 / 0.2 =
    // 0.75.
    if (t < r.attack) return t / r.attack;
    if (t < r.attack + r.decay) return 1 - (1 - r.sustain) * (t - r.attack) / r.decay;
    const double untilEnd = end - t;
    return untilEnd < r.release ? r.sustain * untilEnd / r.release : r.sustain;
}

std::vector<double> Voices(const SoundRecipe& recipe, size_t count, uint32_t seed)
{
    std::vector<double> mix(count);
    // One generator serves the whole recipe, so a second noise voice continues the random stream
    // where the first stopped instead of repeating it.
    NoiseGenerator noise(seed);
    for (const SoundVoice& voice : recipe.voices) {
        double phase = 0;
        for (size_t i = 0; i < count; ++i) {
            const double progress = static_cast<double>(i) / static_cast<double>(count);
            const double pitch = voice.from + (voice.to - voice.from) * progress;
            mix[i] += voice.gain * (voice.wave == Wave::Noise ? noise.Next() : WaveAt(voice.wave, phase));
            // Phase counts in periods and is advanced step by step, so a sweep bends without jumps
            // in the wave. At 44,100 samples a second, 441 hertz adds 0.01 per sample and wraps
            // after 100 samples.
            phase = std::fmod(phase + pitch / SampleRate, 1.0);
        }
    }
    return mix;
}

}  // namespace

void ReadSoundSource(const std::vector<SourceLine>& lines, std::vector<std::optional<SoundRecipe>>& sounds)
{
    SoundRecipe* current = nullptr;
    for (const SourceLine& line : lines) {
        if (line.words[0] != "sound") {
            if (!current) line.Fail("\"" + line.words[0] + "\" outside a sound");
            ReadRecipeLine(line, *current);
            continue;
        }
        line.ExpectWords(4);
        const int32_t index = line.Int(1);
        if (index < 0 || index > 1000) line.Fail("sound index " + line.words[1] + " is out of range");
        // Growing the vector may move the recipes and leave `current` dangling; it is set anew
        // below before its next use.
        if (sounds.size() <= static_cast<size_t>(index)) sounds.resize(index + 1);
        if (sounds[index]) line.Fail("sound index " + line.words[1] + " is taken");
        sounds[index] = SoundRecipe{.name = line.words[2], .seconds = ParseBounded(line, 3, MaxSoundSeconds)};
        // ParseBounded lets 0 through, so the empty sound is refused separately.
        if (sounds[index]->seconds == 0) line.Fail("a sound lasts longer than 0 seconds");
        current = &*sounds[index];
    }
}

std::vector<int16_t> SynthesizeSound(const SoundRecipe& recipe, uint32_t seed)
{
    const size_t count = static_cast<size_t>(std::llround(recipe.seconds * SampleRate));
    std::vector<double> mix = Voices(recipe, count, seed);
    double low = 0;
    // The weight of each new sample in a one-pole filter: 1 passes the mix unchanged, and a cutoff
    // of 1000 hertz at 44,100 samples a second gives about 0.133.
    const double smoothing = recipe.lowpass ? 1 - std::exp(-2 * std::numbers::pi * *recipe.lowpass / SampleRate) : 1;
    const size_t delay = static_cast<size_t>(recipe.echoDelay * SampleRate);
    double peak = 0;
    for (size_t i = 0; i < count; ++i) {
        low += smoothing * (mix[i] - low);
        mix[i] = low * Envelope(recipe, static_cast<double>(i) / SampleRate, static_cast<double>(count - 1) / SampleRate);
        // The earlier sample already carries its own echo, so the repeats chain: a feedback of 0.5
        // gives 0.5, 0.25, 0.125. This needs the samples processed in rising order and in place.
        if (delay > 0 && i >= delay) mix[i] += recipe.echoFeedback * mix[i - delay];
        peak = std::max(peak, std::abs(mix[i]));
    }
    // The factor is at most 1, so a quiet sound keeps its level. It needs the peak of the finished
    // mix, hence the second pass.
    const double scale = peak > PeakLimit ? PeakLimit / peak : 1;
    std::vector<int16_t> samples(count);
    for (size_t i = 0; i < count; ++i) samples[i] = static_cast<int16_t>(std::lround(mix[i] * scale * 32767));
    return samples;
}

}  // namespace gamedata
