// The delay, filter, reverb and tremolo effects against references written here from their
// formulas in plain loops and plain floats: an impulse and a stereo noise block go through both,
// parameter writes land at block boundaries, and every output sample must be equal.
#include "audio/layer/delay_effect.h"
#include "audio/layer/filter_effect.h"
#include "audio/layer/reverb_effect.h"
#include "audio/layer/tremolo_effect.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

using namespace zorove_al;

namespace {

// Checks the effects bit for bit against plain re-implementations. CompareRows builds an effect
// and its Reference from the same row of parameters, applies the row's writes to both ahead of a
// block, feeds both the same input and compares the results with exact equality. Filter memories,
// delay lines and phases live on between blocks, so an early error can show up later. Because
// equality is exact, the order and precision of the float operations in the references matter:
// regrouping a sum can change the last bit and fail a test.
constexpr int kReferenceFrames = 1024;

// A glide over 720 frames; still at construction.
struct Ramp {
    explicit Ramp(float value) : target(value), current(value) {}
    // Starts from wherever the value stands, also in the middle of a glide, so there is no jump.
    // Going from 0.2 to 0.8 gives steps of about 0.00083.
    void Set(float value)
    {
        target = value;
        remaining = 720;
        step = (target - current) / 720.0f;
    }
    float Next()
    {
        // Advances before returning, so the first call after Set is already one step along. After
        // 720 steps the next call assigns the target itself, which drops the rounding error the
        // additions piled up.
        if (remaining > 0) {
            --remaining;
            current += step;
        } else {
            current = target;
            step = 0.0f;
        }
        return current;
    }
    float target, current, step = 0.0f;
    int64_t remaining = 0;
};

// One reference effect: made from parameter values, written by index, processing blocks in place.
struct Reference {
    virtual ~Reference() = default;
    virtual void Set(int index, float value) = 0;
    virtual void Process(float* samples, int channels, int frames) = 0;
    // Bypass changes what is written out and leaves the internal state running, so a tail is there
    // when it is switched off again.
    bool bypass = false;
};

// An interleaved ring of five seconds plus one frame, with a write position per channel. Time,
// feedback and mix glide; bypass switches at once. Process may not be given more channels than the
// constructor was, since positions and line are sized from that.
struct DelayReference : Reference {
    DelayReference(const float* p, int channels, int rate)
        : time(std::clamp(p[1], 0.0f, 5.0f)), feedback(std::clamp(p[2], 0.0f, 1.0f)), mix(std::clamp(p[3], 0.0f, 1.0f)),
          sampleRate(rate), length(static_cast<uint64_t>(static_cast<float>(rate) * 5.0f + 1.0f)),
          line(static_cast<size_t>(channels) * length, 0.0f), positions(static_cast<size_t>(channels), 0), lineChannels(channels)
    {
        bypass = p[0] != 0.0f;
    }
    void Set(int index, float value) override
    {
        if (index == 0) bypass = value != 0.0f;
        if (index == 1) time.Set(std::clamp(value, 0.0f, 5.0f));
        if (index == 2) feedback.Set(std::clamp(value, 0.0f, 1.0f));
        if (index == 3) mix.Set(std::clamp(value, 0.0f, 1.0f));
    }
    void Process(float* samples, int channels, int frames) override
    {
        const int64_t L = static_cast<int64_t>(length);
        for (int f = 0; f < frames; ++f) {
            // The glides move once per frame and are shared by the channels. They also move under
            // bypass, which replaces m only after Next has been called.
            const float t = time.Next();
            const float fb = feedback.Next();
            float m = mix.Next();
            if (bypass) m = 0.0f;
            for (int c = 0; c < channels; ++c) {
                float& sample = samples[f * channels + c];
                const float x = sample;
                const float d = static_cast<float>(sampleRate) * t;
                // The whole part picks the slot and the remainder blends it with the one a frame
                // older. A time of 0.0001 s at 48000 is 4.8 frames: n is 4 and the older sample
                // weighs 0.8.
                const int32_t n = static_cast<int32_t>(d);
                int64_t r0 = static_cast<int64_t>(static_cast<uint32_t>(positions[c])) - n;
                // Before enough frames have passed the indices are negative and wrap to the ring's
                // end, still silent: position 0 with n 9600 gives 230401 and 230400 in a ring of
                // 240001.
                int64_t r1 = r0 - 1;
                while (r0 < 0) r0 += L;
                while (r1 < 0) r1 += L;
                const float a = line[static_cast<size_t>(r0) * lineChannels + c];
                const float b = line[static_cast<size_t>(r1) * lineChannels + c];
                const float y = a + (b - a) * (d - static_cast<float>(n));
                // Reading comes before this advance and write, which is the extra frame of delay:
                // frame 0 is stored in slot 1, and with n 9600 slot 1 is read at frame 9601.
                positions[c] = (positions[c] + 1) % length;
                line[positions[c] * lineChannels + c] = x + fb * y;
                sample = (1.0f - m) * x + m * y;
            }
        }
    }
    Ramp time, feedback, mix;
    int sampleRate;
    // Must stay declared ahead of line: members are initialised in declaration order and the size
    // of line is computed from it.
    uint64_t length;
    std::vector<float> line;
    std::vector<uint64_t> positions;
    int lineChannels;
};

// A second-order filter with separate input and output history for up to 8 channels. Cutoff and q
// take effect at once, without a glide, and the history is kept when they change.
struct BiquadReference : Reference {
    BiquadReference(const float* p, int rate, bool high) : sr(static_cast<float>(rate)), highPass(high)
    {
        bypass = p[0] != 0.0f;
        cutoff = Cutoff(p[1]);
        q = std::clamp(p[2], 1.0f, 100.0f);
        Coefficients();
    }
    float Cutoff(float v) const { return v < 10.0f ? 10.0f : std::min({v, 20000.0f, sr * 0.5f}); }
    void Coefficients()
    {
        const float w0 = cutoff * 6.2831855f / sr;
        // Computed in double and then narrowed; the float overloads could round the last bit
        // differently.
        const float cw = static_cast<float>(std::cos(static_cast<double>(w0)));
        const float sw = static_cast<float>(std::sin(static_cast<double>(w0)));
        const float alpha = sw / (q + q);
        const float a0 = 1.0f + alpha;
        b0 = highPass ? (1.0f + cw) * 0.5f / a0 : (1.0f - cw) * 0.5f / a0;
        b1 = highPass ? (-1.0f - cw) / a0 : (1.0f - cw) / a0;
        b2 = b0;
        a1 = cw * -2.0f / a0;
        a2 = (1.0f - alpha) / a0;
    }
    void Set(int index, float value) override
    {
        if (index == 0) bypass = value != 0.0f;
        if (index == 1) cutoff = Cutoff(value);
        if (index == 2) q = std::clamp(value, 1.0f, 100.0f);
        if (index == 1 || index == 2) Coefficients();
    }
    void Process(float* samples, int channels, int frames) override
    {
        for (int f = 0; f < frames; ++f) {
            for (int c = 0; c < std::min(channels, 8); ++c) {
                float& sample = samples[f * channels + c];
                const float x = sample;
                const float y = b1 * x1[c] + b0 * x + b2 * x2[c] - a1 * y1[c] - a2 * y2[c];
                x2[c] = x1[c];
                x1[c] = x;
                y2[c] = y1[c];
                y1[c] = y;
                if (!bypass) sample = y;
            }
        }
        // A state below 1e-30 at a block's end is silence: the tail stops there.
        for (int c = 0; c < 8; ++c) {
            // All four values must be tiny, as a single one can be near zero while the filter
            // still rings. The check runs once per Process call, so both sides need the same block
            // size to stop on the same sample.
            if (std::max({std::fabs(x1[c]), std::fabs(x2[c]), std::fabs(y1[c]), std::fabs(y2[c])}) < 1e-30f) {
                x1[c] = x2[c] = y1[c] = y2[c] = 0.0f;
            }
        }
    }
    float sr;
    bool highPass;
    float cutoff = 0.0f, q = 1.0f, b0 = 0.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
    float x1[8] = {}, x2[8] = {}, y1[8] = {}, y2[8] = {};
};

// Per channel, eight damped combs run in parallel and their sum goes through four allpasses in
// series. Channels from the third on are left as they came.
struct ReverbReference : Reference {
    explicit ReverbReference(const float* p) : mix(std::clamp(p[3], 0.0f, 1.0f))
    {
        const int combs[2][8] = {{1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617},
                                 {1139, 1211, 1300, 1379, 1445, 1514, 1580, 1640}};
        const int allpasses[2][4] = {{556, 441, 341, 225}, {579, 464, 364, 248}};
        for (int c = 0; c < 2; ++c) {
            for (int i = 0; i < 8; ++i) comb[c][i].assign(static_cast<size_t>(combs[c][i]), 0.0f);
            for (int i = 0; i < 4; ++i) allpass[c][i].assign(static_cast<size_t>(allpasses[c][i]), 0.0f);
        }
        bypass = p[0] != 0.0f;
        // Called from a constructor, this reaches the Set of this class. Mix is absent since the
        // initialiser has already set it.
        Set(1, p[1]);
        Set(2, p[2]);
    }
    void Set(int index, float value) override
    {
        if (index == 0) bypass = value != 0.0f;
        // Size 0..1 becomes a loop gain of 0.7 to 0.98, below 1 so that the tail dies away; size
        // 0.7 gives 0.896.
        if (index == 1) feedback = std::clamp(std::clamp(value, 0.0f, 1.0f) * 0.28f + 0.7f, 0.0f, 1.0f);
        if (index == 2) {
            damp1 = std::clamp(std::clamp(value, 0.0f, 1.0f) * 0.4f, 0.0f, 1.0f);
            damp2 = 1.0f - damp1;
        }
        if (index == 3) mix.Set(std::clamp(value, 0.0f, 1.0f));
    }
    void Process(float* samples, int channels, int frames) override
    {
        for (int f = 0; f < frames; ++f) {
            float m = mix.Next();
            if (bypass) m = 0.0f;
            for (int c = 0; c < std::min(channels, 2); ++c) {
                float& sample = samples[f * channels + c];
                const float x = sample;
                const float in = x * 0.015f;
                float g = 0.0f;
                for (int i = 0; i < 8; ++i) {
                    std::vector<float>& buffer = comb[c][i];
                    size_t& index = combIndex[c][i];
                    // The slot about to be overwritten holds what was stored buffer.size() frames
                    // ago, so a comb of 1116 first sounds at frame 1116, without the delay line's
                    // extra frame.
                    const float out = buffer[index];
                    // A one-pole low-pass inside the loop: damp 0.1 mixes 0.96 of the new output
                    // with 0.04 of the previous state, so highs fade sooner. The sum takes the
                    // undamped out.
                    store[c][i] = out * damp2 + store[c][i] * damp1;
                    buffer[index] = in + store[c][i] * feedback;
                    index = (index + 1) % buffer.size();
                    g += out;
                }
                for (int i = 0; i < 4; ++i) {
                    std::vector<float>& buffer = allpass[c][i];
                    size_t& index = allpassIndex[c][i];
                    const float bo = buffer[index];
                    // The buffer must take g before g is replaced. With an empty buffer the stage
                    // returns -g, and four of them restore the sign.
                    buffer[index] = bo * 0.5f + g;
                    index = (index + 1) % buffer.size();
                    g = bo - g;
                }
                sample = (1.0f - m) * x + m * g;
            }
        }
    }
    Ramp mix;
    float feedback = 0.0f, damp1 = 0.0f, damp2 = 1.0f;
    std::vector<float> comb[2][8], allpass[2][4];
    size_t combIndex[2][8] = {}, allpassIndex[2][4] = {};
    float store[2][8] = {};
};

// Scales the input by a table-driven wave, one oscillator per channel for up to 8, with the
// intensity smoothed per frame. Rate, shape and offset change at once.
struct TremoloReference : Reference {
    struct Lfo {
        int shape = 0;
        float rate = 1.0f, phase = 0.0f, increment = 0.0f, offset = 0.0f;
        uint64_t sampleRate = 48000;
        void SetRate(float r)
        {
            rate = std::clamp(r, 0.0f, 20.0f);
            increment = rate / static_cast<float>(sampleRate);
        }
        // Shifts the running phase by the difference from the last offset, so a repeated value
        // changes nothing. From 0.5 to 0.25 the phase steps back a quarter cycle and is wrapped
        // into 0..1.
        void SetOffset(float o)
        {
            o = std::clamp(o, 0.0f, 1.0f);
            phase = phase + (o - offset);
            offset = o;
            while (phase >= 1.0f) phase -= 1.0f;
            while (phase < 0.0f) phase += 1.0f;
        }
    };
    TremoloReference(const float* p, int rate)
    {
        for (int shape = 0; shape < 5; ++shape) {
            for (int j = 0; j < 512; ++j) {
                const float x = static_cast<float>(j) / 512.0f;
                const float waves[5] = {1.0f - x, x, (std::sin(6.2831855f * x - 1.5707964f) + 1.0f) * 0.5f,
                                        x < 0.5f ? 0.0f : 1.0f, x < 0.5f ? 2.0f * x : 2.0f - 2.0f * x};
                tables[shape][j] = waves[shape];
            }
        }
        bypass = p[0] != 0.0f;
        for (int c = 0; c < 8; ++c) lfos[c].SetRate(std::clamp(p[1], 0.0f, 20.0f));
        for (int c = 1; c < 8; c += 2) lfos[c].SetOffset(std::clamp(p[3], 0.0f, 1.0f));
        for (int c = 0; c < 8; ++c) lfos[c].shape = static_cast<int>(std::clamp(p[4], 0.0f, 4.0f));
        target = current = std::clamp(p[2], 0.0f, 1.0f);
        for (Lfo& lfo : lfos) {
            // SetRate above worked with the default of 48000, so the increment is computed again
            // for the real rate. At 5 Hz and 48000 it is 1/9600 of a cycle.
            lfo.sampleRate = static_cast<uint64_t>(rate);
            lfo.increment = lfo.rate / static_cast<float>(lfo.sampleRate);
        }
    }
    void Set(int index, float value) override
    {
        if (index == 0) bypass = value != 0.0f;
        if (index == 1) for (Lfo& lfo : lfos) lfo.SetRate(std::clamp(value, 0.0f, 20.0f));
        if (index == 2) target = std::clamp(value, 0.0f, 1.0f);
        if (index == 3) for (int c = 1; c < 8; c += 2) lfos[c].SetOffset(std::clamp(value, 0.0f, 1.0f));
        if (index == 4) for (Lfo& lfo : lfos) lfo.shape = static_cast<int>(std::clamp(value, 0.0f, 4.0f));
    }
    float Next(Lfo& lfo)
    {
        const float p = std::clamp(lfo.phase, 0.0f, 1.0f) * 512.0f;
        const int i = static_cast<int>(p);
        const float f = p - static_cast<float>(i);
        // Wraps the pair at the table's end: i 511 blends with entry 0, closing the cycle.
        const int i0 = i < 512 ? i : i - 512;
        const int i1 = i + 1 < 512 ? i + 1 : i - 511;
        const float* t = tables[lfo.shape];
        const float v = t[i0] + (t[i1] - t[i0]) * f;
        lfo.phase = lfo.phase + lfo.increment;
        while (lfo.phase >= 1.0f) lfo.phase -= 1.0f;
        return v;
    }
    void Process(float* samples, int channels, int frames) override
    {
        // Each frame keeps k, about 0.991, of the distance to the target. After 360 frames e^-pi
        // of it is left, about 4%.
        const float k = static_cast<float>(std::exp(-std::numbers::pi / 360.0));
        const float a = 1.0f - k;
        for (int f = 0; f < frames; ++f) {
            current = a * target + k * current;
            const float g = current;
            for (int c = 0; c < std::min(channels, 8); ++c) {
                float& sample = samples[f * channels + c];
                const float x = sample;
                const float v = Next(lfos[c]);
                // Next has already run, so the oscillators keep turning under bypass. With g 1 the
                // output is x * v, with g 0 it is x.
                if (!bypass) sample = (1.0f - g) * x + x * v * g;
            }
        }
    }
    float tables[5][512];
    Lfo lfos[8];
    float target = 1.0f, current = 1.0f;
};

// A parameter write before block `block`.
struct Write {
    int block;
    int index;
    float value;
};

struct Row {
    std::string name;
    std::array<float, 5> params;
    std::vector<Write> writes;
    int blocks = 4;
    int rate = 48000;
};

// Block `block` of the input: an impulse of 1 at frame 0 of channel 0, or seeded stereo noise.
std::vector<float> Input(bool noise, int block)
{
    std::vector<float> samples(2 * kReferenceFrames, 0.0f);
    if (!noise) {
        samples[0] = block == 0 ? 1.0f : 0.0f;
        return samples;
    }
    // Seeding from the block number lets a block be made without those before it, and gives the
    // same noise on every run.
    uint32_t seed = 977u + static_cast<uint32_t>(block) * 7919u;
    for (float& sample : samples) {
        seed = seed * 1664525u + 1013904223u;
        sample = static_cast<float>(seed >> 8) / 8388608.0f - 1.0f;
    }
    return samples;
}

template <typename MakeEffect, typename MakeReference>
void CompareRows(const std::vector<Row>& rows, MakeEffect makeEffect, MakeReference makeReference)
{
    for (const Row& row : rows) {
        for (const bool noise : {false, true}) {
            const std::unique_ptr<AudioEffect> effect = makeEffect(row);
            const std::unique_ptr<Reference> reference = makeReference(row);
            int differing = 0;
            // Stops after the first block that differs, as the two states may have parted by then.
            for (int block = 0; block < row.blocks && differing == 0; ++block) {
                for (const Write& write : row.writes) {
                    if (write.block == block) {
                        effect->SetParam(write.index, write.value);
                        reference->Set(write.index, write.value);
                    }
                }
                std::vector<float> actual = Input(noise, block);
                std::vector<float> expected = actual;
                effect->Process(actual.data(), 2, kReferenceFrames);
                reference->Process(expected.data(), 2, kReferenceFrames);
                for (size_t i = 0; i < actual.size(); ++i) {
                    // Counts every unequal sample in the block but reports the first alone; a NaN
                    // also counts, being unequal to itself.
                    if (actual[i] != expected[i] && ++differing == 1) {
                        ADD_FAILURE() << row.name << (noise ? ", noise" : ", impulse") << ": block " << block << " frame "
                                      << i / 2 << " channel " << i % 2 << ": " << actual[i] << " against " << expected[i];
                    }
                }
            }
        }
    }
}

TEST(EffectReferences, DelayMatchesItsFormulaSampleForSample)
{
    const std::vector<Row> rows = {
        {"echoes at 9601 and 19202", {0.0f, 0.2f, 0.5f, 1.0f, 0.0f}, {}, 20},
        {"time 0", {0.0f, 0.0f, 0.0f, 1.0f, 0.0f}, {}},
        {"time 0.2 to 0.4 over 720 frames", {0.0f, 0.2f, 0.5f, 0.35f, 0.0f}, {{2, 1, 0.4f}}, 12},
        {"feedback and mix glide", {0.0f, 0.01f, 0.9f, 0.2f, 0.0f}, {{1, 2, 0.1f}, {1, 3, 0.8f}}},
        {"bypass switched off mid-tail", {1.0f, 0.01f, 0.7f, 1.0f, 0.0f}, {{2, 0, 0.0f}}},
    };
    CompareRows(
        rows, [](const Row& row) { return std::make_unique<DelayEffect>(row.params.data(), 2, row.rate); },
        [](const Row& row) { return std::make_unique<DelayReference>(row.params.data(), 2, row.rate); });
}

TEST(EffectReferences, HighAndLowPassMatchTheirFormulasSampleForSample)
{
    for (const bool high : {true, false}) {
        const std::vector<Row> rows = {
            {"defaults", {0.0f, high ? 1500.0f : 500.0f, 1.5f, 0.0f, 0.0f}, {}},
            {"15000 at 22050 Hz", {0.0f, 15000.0f, 1.5f, 0.0f, 0.0f}, {}, 4, 22050},
            {"q 100", {0.0f, 500.0f, 100.0f, 0.0f, 0.0f}, {}},
            {"cutoff and q changed", {0.0f, 500.0f, 1.5f, 0.0f, 0.0f}, {{1, 1, 3000.0f}, {2, 2, 8.0f}, {3, 1, 5.0f}}},
            {"bypass switched off mid-tail", {1.0f, 200.0f, 20.0f, 0.0f, 0.0f}, {{1, 0, 0.0f}}},
        };
        CompareRows(
            rows,
            [high](const Row& row) -> std::unique_ptr<AudioEffect> {
                // The two branches return different pointer types, which is why the lambda spells
                // out its return type.
                if (high) return std::make_unique<HPF2Effect>(row.params.data(), row.rate);
                return std::make_unique<LPF2Effect>(row.params.data(), row.rate);
            },
            [high](const Row& row) { return std::make_unique<BiquadReference>(row.params.data(), row.rate, high); });
    }
}

TEST(EffectReferences, ReverbMatchesItsFormulaSampleForSample)
{
    // 48000 / 1024 rounds down to 46, and the added block makes 47: 48128 frames, just over a
    // second.
    constexpr int kSecond = 48000 / kReferenceFrames + 1;
    const std::vector<Row> rows = {
        {"size 0", {0.0f, 0.0f, 0.1f, 1.0f, 0.0f}, {}, kSecond},
        {"size 0.7 damp 0", {0.0f, 0.7f, 0.0f, 1.0f, 0.0f}, {}, kSecond},
        {"size 1 damp 1", {0.0f, 1.0f, 1.0f, 1.0f, 0.0f}, {}, kSecond},
        {"size, damp and mix changed", {0.0f, 0.7f, 0.1f, 0.35f, 0.0f}, {{2, 1, 0.2f}, {2, 2, 0.9f}, {3, 3, 1.0f}}, 8},
        {"bypass switched off mid-tail", {1.0f, 0.9f, 0.1f, 1.0f, 0.0f}, {{3, 0, 0.0f}}, 8},
    };
    CompareRows(
        rows, [](const Row& row) { return std::make_unique<Reverb1Effect>(row.params.data()); },
        [](const Row& row) { return std::make_unique<ReverbReference>(row.params.data()); });
}

TEST(EffectReferences, ReverbFirstReturnsAtFrame1116)
{
    const float params[] = {0.0f, 0.7f, 0.1f, 1.0f};
    Reverb1Effect reverb(params);
    std::vector<float> block = Input(false, 0);
    reverb.Process(block.data(), 2, kReferenceFrames);
    // 1024 frames end before the shortest comb returns, and mix 1 removes the dry impulse too.
    EXPECT_EQ(std::count(block.begin(), block.end(), 0.0f), 2 * kReferenceFrames);
    block = Input(false, 1);
    reverb.Process(block.data(), 2, kReferenceFrames);
    EXPECT_FLOAT_EQ(block[2 * (1116 - kReferenceFrames)], 0.015f);
}

TEST(EffectReferences, TremoloMatchesItsFormulaSampleForSample)
{
    std::vector<Row> rows;
    // 12 blocks are 12288 frames, more than the 9600 of a cycle at 5 Hz, so the wrap to phase 0 is
    // covered.
    for (int shape = 0; shape < 5; ++shape) {
        rows.push_back({"shape " + std::to_string(shape), {0.0f, 5.0f, 1.0f, 0.0f, static_cast<float>(shape)}, {}, 12});
    }
    rows.push_back({"rate 0", {0.0f, 0.0f, 1.0f, 0.3f, 2.0f}, {}});
    rows.push_back({"offset 0.5", {0.0f, 5.0f, 1.0f, 0.5f, 2.0f}, {{2, 3, 0.25f}}, 12});
    rows.push_back({"shape 3.7 as 3", {0.0f, 5.0f, 1.0f, 0.0f, 3.7f}, {{2, 4, 1.9f}}, 12});
    rows.push_back({"intensity 1 to 0", {0.0f, 5.0f, 1.0f, 0.0f, 2.0f}, {{1, 2, 0.0f}}, 6});
    rows.push_back({"rate changed and bypass switched off", {1.0f, 5.0f, 0.6f, 0.0f, 4.0f}, {{1, 1, 13.0f}, {2, 0, 0.0f}}, 6});
    CompareRows(
        rows, [](const Row& row) { return std::make_unique<TremoloEffect>(row.params.data(), row.rate); },
        [](const Row& row) { return std::make_unique<TremoloReference>(row.params.data(), row.rate); });
}

}  // namespace
