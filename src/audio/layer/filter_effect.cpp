/*
 * Runs a second-order filter in place over interleaved samples. Parameter changes limit the value,
 * store it and recompute five coefficients, which Process loads once per block. Those coefficients
 * are atomics, while the per-channel history belongs to Process alone and carries the filter from
 * one block to the next.
 */
#include "audio/layer/filter_effect.h"

#include <algorithm>
#include <cmath>

namespace zorove_al {

namespace {

constexpr float kLowestCutoff = 10.0f;
constexpr float kHighestCutoff = 20000.0f;

float Relaxed(const std::atomic<float>& value)
{
    return value.load(std::memory_order_relaxed);
}

}  // namespace

float EffectCutoff_Limit(float cutoff, float sampleRate)
{
    if (cutoff < kLowestCutoff) {
        return kLowestCutoff;
    }
    // At 48000 Hz the ceiling is 20000; at 22050 Hz half the rate is lower and gives 11025.
    return std::min({cutoff, kHighestCutoff, sampleRate * 0.5f});
}

BiquadEffect::BiquadEffect(const float* params, int sampleRate, bool highPass)
    : highPass_(highPass), sampleRate_(static_cast<float>(sampleRate))
{
    SetBypass(params[0]);
    SetCutoff(params[1]);
    q_.store(std::clamp(params[2], 1.0f, 100.0f), std::memory_order_relaxed);
    // SetCutoff has already computed a set, but with the default q, so the real q needs another
    // pass.
    UpdateCoefficients();
}

void BiquadEffect::SetCutoff(float cutoff)
{
    cutoff_.store(EffectCutoff_Limit(cutoff, sampleRate_), std::memory_order_relaxed);
    UpdateCoefficients();
}

void BiquadEffect::UpdateCoefficients()
{
    const float w0 = Relaxed(cutoff_) * 6.2831855f / sampleRate_;
    const float cw = static_cast<float>(std::cos(static_cast<double>(w0)));
    const float sw = static_cast<float>(std::sin(static_cast<double>(w0)));
    const float q = Relaxed(q_);
    // q is at least 1, so this cannot divide by zero.
    const float alpha = sw / (q + q);
    const float a0 = 1.0f + alpha;
    // All coefficients are divided by a0, so Process needs no division. Low-pass at a quarter of
    // the rate with q 1: alpha 0.5, a0 1.5, b0 and b2 0.333, b1 0.667, a1 about 0, a2 0.333, which
    // passes a constant input at gain 1.
    const float b0 = (highPass_ ? 1.0f + cw : 1.0f - cw) * 0.5f / a0;
    b0_.store(b0, std::memory_order_relaxed);
    b1_.store((highPass_ ? -1.0f - cw : 1.0f - cw) / a0, std::memory_order_relaxed);
    b2_.store(b0, std::memory_order_relaxed);
    a1_.store(cw * -2.0f / a0, std::memory_order_relaxed);
    a2_.store((1.0f - alpha) / a0, std::memory_order_relaxed);
}

void BiquadEffect::SetOwnParam(int index, float value)
{
    if (index == 1) {
        SetCutoff(value);
    } else if (index == 2) {
        q_.store(std::clamp(value, 1.0f, 100.0f), std::memory_order_relaxed);
        UpdateCoefficients();
    }
}

void BiquadEffect::Process(float* samples, int channels, int frames)
{
    const bool bypassed = bypass.load(std::memory_order_relaxed);
    const float b0 = Relaxed(b0_), b1 = Relaxed(b1_), b2 = Relaxed(b2_), a1 = Relaxed(a1_), a2 = Relaxed(a2_);
    // Channels past the eighth have no history and pass through unchanged.
    const int filtered = std::min(channels, kFilteredChannels);
    for (int c = 0; c < filtered; ++c) {
        // The state in locals: stores through the sample pointer could otherwise alias the members.
        float x1 = x1_[c], x2 = x2_[c], y1 = y1_[c], y2 = y2_[c];
        float* sample = samples + c;
        for (int f = 0; f < frames; ++f, sample += channels) {
            const float x = *sample;
            const float y = b1 * x1 + b0 * x + b2 * x2 - a1 * y1 - a2 * y2;
            // The older value is moved first; the other order would lose x1.
            x2 = x1;
            x1 = x;
            y2 = y1;
            y1 = y;
            // The history advances even while bypassed, so switching the filter back in continues
            // from current input instead of stale samples.
            if (!bypassed) {
                *sample = y;
            }
        }
        // Fed silence, rounding keeps the filter ringing for ever at the smallest normal floats
        // (or on a subnormal when those are kept): a tail that far below hearing ends here.
        if (std::max({std::fabs(x1), std::fabs(x2), std::fabs(y1), std::fabs(y2)}) < kSilentState) {
            x1 = x2 = y1 = y2 = 0.0f;
        }
        x1_[c] = x1;
        x2_[c] = x2;
        y1_[c] = y1;
        y2_[c] = y2;
    }
}

}  // namespace zorove_al
