/*
 * Modulates channel volume from wavetables that are computed once and shared by the oscillators
 * through plain pointers. Parameter changes are only stored as requests, in atomics and in the
 * intensity smoother's target; each call to Process first hands the atomics to the oscillators,
 * then steps the smoother once per frame and each modulated channel's oscillator once per frame.
 * The oscillators are therefore touched by the processing side alone once construction is over.
 */
#include "audio/layer/tremolo_effect.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace zorove_al {

namespace {

constexpr int kTableSize = WavetableLFO::kTableSize;
constexpr int kShapes = 5;
using Wavetables = std::array<std::array<float, kTableSize>, kShapes>;

// Maps a cycle position x in 0..1 to a level in 0..1, so the effect can lower a channel but not
// amplify it. Shapes 0 and 1 are falling and rising ramps, 3 is silent and then full, and the
// default is a triangle peaking at 0.5.
float Wave(int shape, float x)
{
    switch (shape) {
    case 0: return 1.0f - x;
    case 1: return x;
    // The quarter-cycle shift makes the sine start at its lowest point: x = 0 gives 0 and x = 0.5
    // gives 1.
    case 2: return (std::sin(6.2831855f * x - 1.5707964f) + 1.0f) * 0.5f;
    case 3: return x < 0.5f ? 0.0f : 1.0f;
    default: return x < 0.5f ? 2.0f * x : 2.0f - 2.0f * x;
    }
}

// Built on first use, on the main thread inside a slot assignment; only read afterwards.
const Wavetables& Tables()
{
    static const Wavetables tables = [] {
        Wavetables built{};
        for (int shape = 0; shape < kShapes; ++shape) {
            for (int j = 0; j < kTableSize; ++j) {
                // The last entry stands for 511/512, not 1, because the reader wraps from it to
                // entry 0.
                built[shape][j] = Wave(shape, static_cast<float>(j) / kTableSize);
            }
        }
        return built;
    }();
    return tables;
}

}  // namespace

WavetableLFO::WavetableLFO() : table_(Tables()[0].data())
{
}

void WavetableLFO::SetRate(float rate)
{
    rate_ = std::clamp(rate, 0.0f, 20.0f);
    // The increment is in cycles per frame: 4.8 Hz at 48000 gives 0.0001. Both this setter and
    // SetSampleRate recompute it, so they can be called in either order.
    increment_ = rate_ / static_cast<float>(sampleRate_);
}

void WavetableLFO::SetSampleRate(uint64_t sampleRate)
{
    sampleRate_ = std::max<uint64_t>(sampleRate, 1);
    increment_ = rate_ / static_cast<float>(sampleRate_);
}

void WavetableLFO::SetShape(int shape)
{
    table_ = Tables()[static_cast<size_t>(std::clamp(shape, 0, kShapes - 1))].data();
}

void WavetableLFO::SetOffset(float offset)
{
    offset = std::clamp(offset, 0.0f, 1.0f);
    // Only the change in offset moves the phase, so repeating the same offset every block has no
    // effect. Going from 0 to 0.25 at phase 0.9 gives 1.15, wrapped to 0.15; going back gives
    // -0.1, wrapped to 0.9.
    phase_ += offset - offset_;
    offset_ = offset;
    while (phase_ >= 1.0f) {
        phase_ -= 1.0f;
    }
    while (phase_ < 0.0f) {
        phase_ += 1.0f;
    }
}

TremoloEffect::TremoloEffect(const float* params, int sampleRate)
    : intensity_(std::clamp(params[2], 0.0f, 1.0f), kSlowGlide), rate_(std::clamp(params[1], 0.0f, 20.0f)),
      offset_(std::clamp(params[3], 0.0f, 1.0f)), shape_(static_cast<int>(std::clamp(params[4], 0.0f, 4.0f)))
{
    SetBypass(params[0]);
    for (int c = 0; c < kOscillators; ++c) {
        lfos_[c].SetRate(rate_);
        if (c % 2 == 1) {
            lfos_[c].SetOffset(offset_);
        }
        lfos_[c].SetShape(shape_);
        lfos_[c].SetSampleRate(static_cast<uint64_t>(std::max(sampleRate, 1)));
    }
}

void TremoloEffect::SetOwnParam(int index, float value)
{
    // Oscillators are not touched here because the device thread may be advancing them. The
    // atomics are independent, so one block may see a new rate with the old shape.
    switch (index) {
    case 1: rate_.store(std::clamp(value, 0.0f, 20.0f), std::memory_order_relaxed); break;
    case 2: intensity_.SetTarget(std::clamp(value, 0.0f, 1.0f)); break;
    case 3: offset_.store(std::clamp(value, 0.0f, 1.0f), std::memory_order_relaxed); break;
    case 4: shape_.store(static_cast<int>(std::clamp(value, 0.0f, 4.0f)), std::memory_order_relaxed); break;
    default: break;
    }
}

void TremoloEffect::ApplyRequests()
{
    const float rate = rate_.load(std::memory_order_relaxed);
    const float offset = offset_.load(std::memory_order_relaxed);
    const int shape = shape_.load(std::memory_order_relaxed);
    for (int c = 0; c < kOscillators; ++c) {
        lfos_[c].SetRate(rate);
        lfos_[c].SetShape(shape);
        if (c % 2 == 1) {
            lfos_[c].SetOffset(offset);
        }
    }
}

// `samples` shares no memory with the oscillators or the smoother, so their state stays in
// registers through the block instead of being stored and read back around every sample.
void TremoloEffect::Process(float* __restrict samples, int channels, int frames)
{
    ApplyRequests();
    const bool bypassed = bypass.load(std::memory_order_relaxed);
    // Channels past the eighth pass through unchanged, though the frame stride still counts them.
    const int modulated = std::min(channels, kOscillators);
    for (int f = 0; f < frames; ++f) {
        const float g = intensity_.Next();
        float* frame = samples + static_cast<size_t>(f) * channels;
        for (int c = 0; c < modulated; ++c) {
            // The oscillators advance even while bypassed, as does the intensity glide, so
            // switching the effect back on does not restart the cycle.
            const float v = lfos_[c].Next();
            if (!bypassed) {
                // Blends the dry sample with the modulated one: intensity 0.5 and level 0.2 leave
                // 0.5 + 0.1 = 0.6 of the sample.
                frame[c] = (1.0f - g) * frame[c] + frame[c] * v * g;
            }
        }
    }
}

}  // namespace zorove_al
