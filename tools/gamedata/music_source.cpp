/*
 * Parses a track file into instruments and bars of notes, and renders a track into samples that
 * loop. TrackReader takes the lines in order, and "play" lines copy bars into the track.
 * RenderTrack turns bar and step numbers into sample positions through StepStart, lets AddNote mix
 * in each note, and scales the sum to 16 bits. Rendering relies on limits checked while reading,
 * such as at least one bar and a step count above zero.
 */
#include "gamedata/music_source.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>

namespace gamedata {

namespace {

constexpr double MaxSeconds = 10;

// The pitch of a note word such as "C4", "F#3" or "Bb2" (A4 is 440 Hz), if it is one.
std::optional<double> NoteHertz(const std::string& word)
{
    static const std::string letters = "CDEFGAB";
    static const int semitones[] = {0, 2, 4, 5, 7, 9, 11};
    if (word == "x") return 440.0;
    if (word.size() < 2 || letters.find(word[0]) == std::string::npos) return std::nullopt;
    int semitone = semitones[letters.find(word[0])];
    size_t at = 1;
    if (word[at] == '#' || word[at] == 'b') semitone += word[at++] == '#' ? 1 : -1;
    if (at + 1 != word.size() || word[at] < '0' || word[at] > '8') return std::nullopt;
    // "Bb2" has semitone 11 - 1 = 10 and MIDI number 12 * 3 + 10 = 46, which gives 440 *
    // 2^(-23/12), about 116.5 Hz.
    const int midi = 12 * (word[at] - '0' + 1) + semitone;
    return 440.0 * std::pow(2.0, (midi - 69) / 12.0);
}

class TrackReader {
public:
    TrackReader(const SourceLine& head, MusicTrack& track) : head_(head), track_(track) {}

    void Read(const SourceLine& line)
    {
        const std::string& key = line.words[0];
        if (key == "tempo") {
            line.ExpectWords(2);
            track_.tempo = ParseBounded(line, 1, 300);
            if (track_.tempo < 20) line.Fail("a tempo lies from 20 to 300 beats per minute");
        } else if (key == "steps") {
            line.ExpectWords(2);
            track_.steps = line.Int(1);
            if (track_.steps < 1 || track_.steps > 64) line.Fail("a bar holds 1 to 64 steps");
        } else if (key == "instrument") {
            ReadInstrument(line);
        } else if (key == "envelope" || key == "lowpass") {
            ReadSound(line);
        } else if (key == "bar") {
            line.ExpectWords(2);
            if (bars_.contains(line.words[1])) line.Fail("a second bar is named " + line.words[1]);
            // A map keeps its elements in place as it grows, so the pointer stays valid when more
            // bars are added.
            bar_ = &bars_[line.words[1]];
        } else if (key == "play") {
            for (size_t i = 1; i < line.words.size(); ++i) Play(line, line.words[i]);
        } else {
            // Any other first word is taken as an instrument's name, so an instrument named like a
            // key above could not be played.
            ReadNotes(line);
        }
    }

    void Finish() const
    {
        if (track_.bars.empty()) head_.Fail("the track " + track_.name + " plays no bar");
    }

private:
    void ReadInstrument(const SourceLine& line)
    {
        line.ExpectWords(4);
        if (FindInstrument(line.words[1])) line.Fail("a second instrument is named " + line.words[1]);
        const std::optional<Wave> wave = WaveNamed(line.words[2]);
        if (!wave) line.Fail("unknown wave \"" + line.words[2] + "\"");
        track_.instruments.push_back({.name = line.words[1], .wave = *wave, .gain = ParseBounded(line, 3, 1)});
    }

    void ReadSound(const SourceLine& line)
    {
        if (track_.instruments.empty() || bar_) line.Fail("\"" + line.words[0] + "\" outside an instrument");
        Instrument& instrument = track_.instruments.back();
        if (line.words[0] == "lowpass") {
            line.ExpectWords(2);
            instrument.lowpass = ParseBounded(line, 1, 20000);
            return;
        }
        line.ExpectWords(5);
        instrument.attack = ParseBounded(line, 1, MaxSeconds);
        instrument.decay = ParseBounded(line, 2, MaxSeconds);
        instrument.sustain = ParseBounded(line, 3, 1);
        instrument.release = ParseBounded(line, 4, MaxSeconds);
    }

    void ReadNotes(const SourceLine& line)
    {
        const std::optional<int32_t> instrument = FindInstrument(line.words[0]);
        if (!instrument) line.Fail("no instrument is named " + line.words[0]);
        if (!bar_) line.Fail("the notes of " + line.words[0] + " lie outside a bar");
        if (line.words.size() != static_cast<size_t>(track_.steps) + 1) {
            line.Fail("a bar holds " + std::to_string(track_.steps) + " steps, not " + std::to_string(line.words.size() - 1));
        }
        // Starts false on each line, so "-" cannot extend a note from the bar before, and back()
        // below is a note of this line. With 4 steps, "C4 - . E4" gives a note at step 0 of length
        // 2 and one at step 3 of length 1.
        bool holding = false;
        for (int32_t step = 0; step < track_.steps; ++step) {
            const std::string& word = line.words[step + 1];
            if (word == "-") {
                if (!holding) line.Fail("step " + std::to_string(step + 1) + " holds no note");
                ++bar_->back().length;
            } else if (word == ".") {
                holding = false;
            } else if (const std::optional<double> hertz = NoteHertz(word)) {
                bar_->push_back({.instrument = *instrument, .step = step, .hertz = *hertz});
                holding = true;
            } else {
                line.Fail("\"" + word + "\" is no note");
            }
        }
    }

    void Play(const SourceLine& line, const std::string& name)
    {
        const auto bar = bars_.find(name);
        if (bar == bars_.end()) line.Fail("no bar is named " + name);
        // Copies the bar as it stands, so its notes must come before the "play" that uses them.
        track_.bars.push_back(bar->second);
    }

    std::optional<int32_t> FindInstrument(const std::string& name) const
    {
        for (size_t i = 0; i < track_.instruments.size(); ++i) {
            if (track_.instruments[i].name == name) return static_cast<int32_t>(i);
        }
        return std::nullopt;
    }

    const SourceLine& head_;
    MusicTrack& track_;
    std::map<std::string, std::vector<MusicNote>> bars_;
    std::vector<MusicNote>* bar_ = nullptr;
};

// Four beats of 60 / tempo seconds make a bar, hence the 240. Tempo 120 with 8 steps gives 44100 *
// 240 / 960 = 11025 samples.
double SamplesPerStep(const MusicTrack& track)
{
    return SampleRate * 240.0 / (track.tempo * track.steps);
}

// Rounds from the track's start, not step by step, so errors do not add up. At tempo 130 with 8
// steps a step is 10176.92 samples: step 13 starts at 132300, while 13 rounded steps would reach
// 132301.
size_t StepStart(const MusicTrack& track, int64_t step)
{
    return static_cast<size_t>(std::llround(static_cast<double>(step) * SamplesPerStep(track)));
}

// The envelope's level `t` seconds into a note held for `held` seconds; the release falls from
// the level at the note's end to silence.
double NoteLevel(const Instrument& in, double t, double held)
{
    auto holding = [&](double at) {
        // With an attack or decay of zero the test fails before its division is reached, so
        // neither divides by zero.
        if (at < in.attack) return at / in.attack;
        if (at < in.attack + in.decay) return 1 - (1 - in.sustain) * (at - in.attack) / in.decay;
        return in.sustain;
    };
    if (t < held) return holding(t);
    // A note let go during its attack fades from the level reached: attack 0.1, held 0.05 and
    // release 0.2 give 0.5 at the note's end and 0.25 a tenth of a second later.
    return in.release > 0 ? holding(held) * std::max(0.0, 1 - (t - held) / in.release) : 0;
}

// Adds one note into the mix from `start`, wrapping past the track's end to its start.
void AddNote(const Instrument& in, double hertz, size_t start, size_t held, NoiseGenerator& noise, std::vector<double>& mix)
{
    const size_t count = held + static_cast<size_t>(in.release * SampleRate);
    // One-pole low-pass: 1000 Hz gives about 0.13, so each sample moves 13% of the way to the raw
    // wave; without a filter, 1 passes the wave through.
    const double smoothing = in.lowpass ? 1 - std::exp(-2 * std::numbers::pi * *in.lowpass / SampleRate) : 1;
    const double heldSeconds = static_cast<double>(held) / SampleRate;
    double phase = 0, low = 0;
    for (size_t i = 0; i < count; ++i) {
        const double raw = in.wave == Wave::Noise ? noise.Next() : WaveAt(in.wave, phase);
        low += smoothing * (raw - low);
        // The modulo needs a mix that is not empty, which Finish sees to by demanding a bar.
        mix[(start + i) % mix.size()] += in.gain * NoteLevel(in, static_cast<double>(i) / SampleRate, heldSeconds) * low;
        phase = std::fmod(phase + hertz / SampleRate, 1.0);
    }
}

}  // namespace

void ReadMusicSource(const std::vector<SourceLine>& lines, const std::vector<std::optional<SoundRecipe>>& sounds,
                     std::vector<std::optional<MusicTrack>>& tracks)
{
    const SourceLine& head = lines.front();
    if (head.words[0] != "track" || head.words.size() != 3) head.Fail("a music source starts with \"track <index> <name>\"");
    const int32_t index = head.Int(1);
    if (index < 0 || index > 1000) head.Fail("sound index " + head.words[1] + " is out of range");
    const size_t slot = static_cast<size_t>(index);
    // Sounds and tracks share one index space, so both lists are checked.
    if ((slot < sounds.size() && sounds[slot]) || (slot < tracks.size() && tracks[slot])) {
        head.Fail("sound index " + head.words[1] + " is taken");
    }
    if (tracks.size() <= slot) tracks.resize(slot + 1);
    MusicTrack track{.name = head.words[2]};
    TrackReader reader(head, track);
    for (size_t i = 1; i < lines.size(); ++i) reader.Read(lines[i]);
    reader.Finish();
    tracks[slot] = std::move(track);
}

size_t TrackSampleCount(const MusicTrack& track)
{
    return StepStart(track, static_cast<int64_t>(track.bars.size()) * track.steps);
}

std::vector<int16_t> RenderTrack(const MusicTrack& track, uint32_t seed)
{
    std::vector<double> mix(TrackSampleCount(track));
    // All notes draw on this one generator in turn, so reordering them changes the noise.
    NoiseGenerator noise(seed);
    for (size_t bar = 0; bar < track.bars.size(); ++bar) {
        for (const MusicNote& note : track.bars[bar]) {
            const int64_t first = static_cast<int64_t>(bar) * track.steps + note.step;
            const size_t start = StepStart(track, first);
            // The length is the gap between two rounded starts, so the held part ends on the very
            // sample where the next step begins.
            AddNote(track.instruments[note.instrument], note.hertz, start, StepStart(track, first + note.length) - start, noise, mix);
        }
    }
    double peak = 0;
    for (double sample : mix) peak = std::max(peak, std::abs(sample));
    // Loud tracks are turned down as a whole, which keeps the balance between notes; quiet ones
    // stay as they are, and a silent one avoids a division by zero.
    const double scale = peak > PeakLimit ? PeakLimit / peak : 1;
    std::vector<int16_t> samples(mix.size());
    for (size_t i = 0; i < mix.size(); ++i) samples[i] = static_cast<int16_t>(std::lround(mix[i] * scale * 32767));
    return samples;
}

}  // namespace gamedata
