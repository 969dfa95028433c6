// The script effects' cost: each effect's Process on 1,024-frame stereo blocks of seeded noise at
// 48 kHz, after a warm-up, beside a plain loop of the same formula over plain arrays in the same
// program. "us_per_block" is thread CPU time per block, "core_share" that time as a share of one
// core (a block plays 21.33 ms), and "vs_plain" the ratio to the plain loop from paired rounds;
// the goal is within 1.25 of it, and the whole five-effect chain under 0.01 of a core.
#include "audio/layer/delay_effect.h"
#include "audio/layer/filter_effect.h"
#include "audio/layer/reverb_effect.h"
#include "audio/layer/tremolo_effect.h"
#include "support/paired_counters.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <ctime>
#include <memory>
#include <numbers>
#include <vector>

using namespace zorove_al;

namespace {

// Measures the thread CPU time each effect takes per block and compares it with a hand-written
// loop. Each benchmark builds an effect and its plain counterpart and gives both to Measure as
// callables on an interleaved stereo buffer. Measure warms both up, wraps them with Blocks and
// lets PairedRoundsOf time them. Both sides work in place on one shared buffer that is refilled
// with the same noise before each block, while delay lines, filter histories and phases carry over
// from block to block.
constexpr int kRate = 48000;
constexpr int kFrames = 1024;
constexpr int kBlocksPerRound = 64;
constexpr double kBlockSeconds = static_cast<double>(kFrames) / kRate;

// A linear congruential generator: a given seed yields the same block on every run, and its
// unsigned arithmetic may wrap freely.
std::vector<float> Noise(uint32_t seed)
{
    std::vector<float> block(2 * kFrames);
    for (float& sample : block) {
        seed = seed * 1664525u + 1013904223u;
        // The upper 24 bits fit a float exactly; dividing by 2^23 and subtracting 1 maps 0 to -1
        // and 16777215 to just under 1.
        sample = static_cast<float>(seed >> 8) / 8388608.0f - 1.0f;
    }
    return block;
}

// Counts only CPU time of the calling thread, so waiting and work on other threads are left out.
// Only the difference between two readings is meaningful.
double ThreadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The effects' formulas at steady parameters, as plain loops over plain arrays.
struct PlainDelay {
    std::vector<float> line = std::vector<float>(2 * (5 * kRate + 1), 0.0f);
    // Counted in frames, while line holds two floats per frame. The extra frame leaves room for
    // the second interpolation tap at a full 5 seconds: from position 0 with n = 240000, r0 wraps
    // to 1 and r1 to 0.
    int64_t length = 5 * kRate + 1;
    int64_t position[2] = {0, 0};
    // The three glides, settled: each frame takes its target.
    float time = 0.2f, feedback = 0.5f, mix = 0.35f;
    float targets[3] = {0.2f, 0.5f, 0.35f};
    int remaining = 0;
    void Process(float* samples, int frames)
    {
        for (int f = 0; f < frames; ++f) {
            if (remaining > 0) {
                --remaining;
            } else {
                time = targets[0];
                feedback = targets[1];
                mix = targets[2];
            }
            // At 0.2 s this is 9600 frames with no fraction, so y equals a, yet the interpolation
            // is still computed and its cost counted.
            const float d = static_cast<float>(kRate) * time;
            const int64_t n = static_cast<int64_t>(d);
            for (int c = 0; c < 2; ++c) {
                const float x = samples[2 * f + c];
                // position is the slot written last, and both taps are read before it advances.
                // Even n = 0 therefore reads finished samples, never the slot this frame is about
                // to fill.
                int64_t r0 = position[c] - n;
                int64_t r1 = r0 - 1;
                // One addition is enough only while n is at most length - 1; a longer delay would
                // leave r1 negative.
                if (r0 < 0) r0 += length;
                if (r1 < 0) r1 += length;
                const float a = line[2 * r0 + c];
                const float b = line[2 * r1 + c];
                const float y = a + (b - a) * (d - static_cast<float>(n));
                if (++position[c] == length) position[c] = 0;
                // The delayed sample goes back in at half strength, so successive echoes halve; a
                // feedback of 1 or more would never die away.
                line[2 * position[c] + c] = x + feedback * y;
                samples[2 * f + c] = (1.0f - mix) * x + mix * y;
            }
        }
    }
};

struct PlainBiquad {
    float b0, b1, b2, a1, a2;
    float x1[2] = {}, x2[2] = {}, y1[2] = {}, y2[2] = {};
    // Computes low-pass coefficients with a Q of 1.5, in double, and divides them by a0 here so
    // that Process needs no division. b0 + b1 + b2 equals 1 + a1 + a2, so a constant signal passes
    // at gain 1.
    explicit PlainBiquad(double cutoff)
    {
        const double w = 2.0 * std::numbers::pi * cutoff / kRate;
        const double alpha = std::sin(w) / (2.0 * 1.5);
        const double a0 = 1.0 + alpha;
        b0 = static_cast<float>((1.0 - std::cos(w)) / 2.0 / a0);
        b1 = static_cast<float>((1.0 - std::cos(w)) / a0);
        b2 = b0;
        a1 = static_cast<float>(-2.0 * std::cos(w) / a0);
        a2 = static_cast<float>((1.0 - alpha) / a0);
    }
    void Process(float* samples, int frames)
    {
        for (int f = 0; f < frames; ++f) {
            for (int c = 0; c < 2; ++c) {
                const float x = samples[2 * f + c];
                const float y = b1 * x1[c] + b0 * x + b2 * x2[c] - a1 * y1[c] - a2 * y2[c];
                // The older slot must take the newer value before that is overwritten; swapping
                // the lines would lose the sample from two frames back.
                x2[c] = x1[c];
                x1[c] = x;
                y2[c] = y1[c];
                y1[c] = y;
                samples[2 * f + c] = y;
            }
        }
    }
};

// Eight damped comb filters run in parallel on the input and are summed, then four allpass filters
// in series smear the sum. Every line has its own length and index, because they wrap at different
// frames.
struct PlainReverb {
    static constexpr int kCombFrames[8] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
    static constexpr int kAllpassFrames[4] = {556, 441, 341, 225};
    std::vector<float> combs[2][8];
    std::vector<float> allpasses[2][4];
    int combIndex[2][8] = {};
    int allpassIndex[2][4] = {};
    float store[2][8] = {};
    PlainReverb()
    {
        for (int c = 0; c < 2; ++c) {
            // The second channel's lines are 23 frames longer, 1139 instead of 1116 for the first
            // comb, so the two tails differ even for equal input.
            for (int i = 0; i < 8; ++i) combs[c][i].assign(static_cast<size_t>(kCombFrames[i] + 23 * c), 0.0f);
            for (int i = 0; i < 4; ++i) allpasses[c][i].assign(static_cast<size_t>(kAllpassFrames[i] + 23 * c), 0.0f);
        }
    }
    void Process(float* samples, int frames)
    {
        // These come to 0.896 and 0.04. The damping filter has unit gain for a constant signal, so
        // feedback alone sets the loop gain there, and below 1 the tail decays.
        const float feedback = 0.7f * 0.28f + 0.7f;
        const float damp1 = 0.1f * 0.4f;
        for (int f = 0; f < frames; ++f) {
            for (int c = 0; c < 2; ++c) {
                const float x = samples[2 * f + c];
                const float in = x * 0.015f;
                float wet = 0.0f;
                for (int i = 0; i < 8; ++i) {
                    float* buffer = combs[c][i].data();
                    int& index = combIndex[c][i];
                    // The slot about to be overwritten holds the value from one full line length
                    // ago, so the buffer's size is the delay.
                    const float out = buffer[index];
                    store[c][i] = out * (1.0f - damp1) + store[c][i] * damp1;
                    buffer[index] = in + store[c][i] * feedback;
                    if (++index == static_cast<int>(combs[c][i].size())) index = 0;
                    wet += out;
                }
                for (int i = 0; i < 4; ++i) {
                    float* buffer = allpasses[c][i].data();
                    int& index = allpassIndex[c][i];
                    const float out = buffer[index];
                    // Has to use wet before the subtraction below replaces it with this stage's
                    // output, which feeds the next stage.
                    buffer[index] = out * 0.5f + wet;
                    if (++index == static_cast<int>(allpasses[c][i].size())) index = 0;
                    wet = out - wet;
                }
                samples[2 * f + c] = 0.65f * x + 0.35f * wet;
            }
        }
    }
};

struct PlainTremolo {
    float table[512];
    float phase[2] = {0.0f, 0.0f};
    float intensity = 1.0f;
    PlainTremolo()
    {
        // One raised-cosine cycle between 0 and 1: entry 0 is 0, entry 256 is 1.
        for (int j = 0; j < 512; ++j) table[j] = 0.5f - 0.5f * std::cos(2.0f * std::numbers::pi_v<float> * j / 512.0f);
    }
    void Process(float* samples, int frames)
    {
        const float increment = 5.0f / kRate;
        for (int f = 0; f < frames; ++f) {
            // The intensity's one-pole glide, at its target.
            intensity = (1.0f - 0.9913113f) * 1.0f + 0.9913113f * intensity;
            for (int c = 0; c < 2; ++c) {
                const float p = phase[c] * 512.0f;
                const int i = static_cast<int>(p);
                // The mask joins the table's end to its start: a phase of 0.999 gives p = 511.488,
                // which blends entry 511 with entry 0.
                const float v = table[i & 511] + (table[(i + 1) & 511] - table[i & 511]) * (p - static_cast<float>(i));
                phase[c] += increment;
                // One subtraction is enough because the increment is far below 1; a cycle takes
                // about 9600 frames.
                if (phase[c] >= 1.0f) phase[c] -= 1.0f;
                const float x = samples[2 * f + c];
                samples[2 * f + c] = (1.0f - intensity) * x + x * v * intensity;
            }
        }
    }
};

// A side of blocks of the same noise run through `process`, in thread CPU time.
template <typename Process>
PairedSide Blocks(Process process, const std::vector<float>& noise, std::vector<float>& block)
{
    // Holds its own copy of process but only references to noise and block, so both vectors must
    // outlive the returned side. It returns the seconds taken by all count blocks together.
    return [process, &noise, &block](int64_t count) mutable {
        const double start = ThreadSeconds();
        for (int64_t i = 0; i < count; ++i) {
            // Processing is in place, so without a fresh copy each block would be fed the previous
            // output. The copy is inside the timing on both sides alike.
            std::copy(noise.begin(), noise.end(), block.begin());
            process(block.data());
            // Makes the compiler treat the block as read, so the processing can't be dropped as
            // unused.
            benchmark::ClobberMemory();
        }
        return ThreadSeconds() - start;
    };
}

// Runs `effect` and `plain` on the same noise, in paired rounds after a warm-up of
// kBlocksPerRound blocks each.
template <typename Effect, typename Plain>
void Measure(benchmark::State& state, Effect effect, Plain plain)
{
    const std::vector<float> noise = Noise(12345);
    std::vector<float> block(noise);
    // The 64 blocks are 65536 frames, well past the delay's 9600 and the longest comb's 1640. A
    // cold reverb would have no comb output in its whole first block, as its shortest line is 1116
    // frames.
    for (int i = 0; i < kBlocksPerRound; ++i) {  // warm-up: lines filled, tables built
        block = noise;
        effect(block.data());
        block = noise;
        plain(block.data());
    }
    // The callables passed in capture their effects by reference, so the copies made here go on
    // from the warmed-up state.
    const PairedTimes times = PairedRoundsOf(state, Blocks(effect, noise, block), Blocks(plain, noise, block));
    const double perBlock = SpreadOf(times.a).median;
    state.counters["us_per_block"] = perBlock * 1e6;
    // For example, 100 microseconds per block would be 0.0047 of a core.
    state.counters["core_share"] = perBlock / kBlockSeconds;
    ReportSpread(state, "vs_plain", RatioSpread(times.a, times.b));
}

void Delay(benchmark::State& state)
{
    // The last three values repeat PlainDelay's targets and must change together with them.
    const float params[] = {0.0f, 0.2f, 0.5f, 0.35f};
    DelayEffect effect(params, 2, kRate);
    PlainDelay plain;
    Measure(state, [&](float* s) { effect.Process(s, 2, kFrames); }, [&](float* s) { plain.Process(s, kFrames); });
}

void HighPass(benchmark::State& state)
{
    const float params[] = {0.0f, 1500.0f, 1.5f};
    HPF2Effect effect(params, kRate);
    PlainBiquad plain(1500.0);
    Measure(state, [&](float* s) { effect.Process(s, 2, kFrames); }, [&](float* s) { plain.Process(s, kFrames); });
}

void LowPass(benchmark::State& state)
{
    const float params[] = {0.0f, 500.0f, 1.5f};
    LPF2Effect effect(params, kRate);
    PlainBiquad plain(500.0);
    Measure(state, [&](float* s) { effect.Process(s, 2, kFrames); }, [&](float* s) { plain.Process(s, kFrames); });
}

void Reverb(benchmark::State& state)
{
    // PlainReverb has 0.7, 0.1 and 0.35 written into its arithmetic, so changing them here alone
    // would make the sides differ.
    const float params[] = {0.0f, 0.7f, 0.1f, 0.35f};
    Reverb1Effect effect(params);
    PlainReverb plain;
    Measure(state, [&](float* s) { effect.Process(s, 2, kFrames); }, [&](float* s) { plain.Process(s, kFrames); });
}

void Tremolo(benchmark::State& state)
{
    // The 5 and the first 1 match the rate and the intensity target fixed in
    // PlainTremolo::Process.
    const float params[] = {0.0f, 5.0f, 1.0f, 0.0f, 0.0f};
    TremoloEffect effect(params, kRate);
    PlainTremolo plain;
    Measure(state, [&](float* s) { effect.Process(s, 2, kFrames); }, [&](float* s) { plain.Process(s, kFrames); });
}

// All five in one bus chain, against the five plain loops in a row.
void Chain(benchmark::State& state)
{
    const float delayParams[] = {0.0f, 0.2f, 0.5f, 0.35f};
    const float highParams[] = {0.0f, 1500.0f, 1.5f};
    const float lowParams[] = {0.0f, 500.0f, 1.5f};
    const float reverbParams[] = {0.0f, 0.7f, 0.1f, 0.35f};
    const float tremoloParams[] = {0.0f, 5.0f, 1.0f, 0.0f, 0.0f};
    std::vector<std::unique_ptr<AudioEffect>> chain;
    chain.push_back(std::make_unique<DelayEffect>(delayParams, 2, kRate));
    chain.push_back(std::make_unique<HPF2Effect>(highParams, kRate));
    chain.push_back(std::make_unique<LPF2Effect>(lowParams, kRate));
    chain.push_back(std::make_unique<Reverb1Effect>(reverbParams));
    chain.push_back(std::make_unique<TremoloEffect>(tremoloParams, kRate));
    PlainDelay delay;
    PlainBiquad high(1500.0);
    PlainBiquad low(500.0);
    PlainReverb reverb;
    PlainTremolo tremolo;
    // Each stage takes the previous stage's output from the same buffer, so both callables must
    // keep the same order. The effects are called through base pointers, the plain loops directly.
    Measure(
        state,
        [&](float* s) {
            for (const auto& effect : chain) effect->Process(s, 2, kFrames);
        },
        [&](float* s) {
            delay.Process(s, kFrames);
            high.Process(s, kFrames);
            low.Process(s, kFrames);
            reverb.Process(s, kFrames);
            tremolo.Process(s, kFrames);
        });
}

}  // namespace

// One iteration per benchmark, since the repetition happens in the paired rounds inside Measure.
BENCHMARK(Delay)->Iterations(1);
BENCHMARK(HighPass)->Iterations(1);
BENCHMARK(LowPass)->Iterations(1);
BENCHMARK(Reverb)->Iterations(1);
BENCHMARK(Tremolo)->Iterations(1);
BENCHMARK(Chain)->Iterations(1);
