/*
 * Limits parameters to their tables and runs a gain and a bitcrusher in place over interleaved
 * blocks. Setters only post targets through atomics; Process picks them up on the device thread
 * and steps the glides once per frame, so all channels of a frame share one value. Glides, held
 * samples and the hold counter carry over from block to block.
 */
#include "audio/layer/audio_effect.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zorove_al {

namespace {

constexpr float kLargest = std::numeric_limits<float>::max();

}  // namespace

const EffectParamInfo kGainEffectParams[2] = {
    {"bypass", 0, 1, 0, true},
    {"gain", 0, kLargest, 0.5f, false},
};

const EffectParamInfo kBitcrusherEffectParams[5] = {
    {"bypass", 0, 1, 0, true},   {"gain", 0, kLargest, 1.0f, false}, {"factor", 1, 100, 20, true},
    {"resolution", 2, 16, 8, true}, {"mix", 0, 1, 0.8f, false},
};

// Flooring follows the clamp and stays in range because integer rows have whole limits: for
// "factor", 20.7 gives 20 and 0.5 gives 1.
float EffectParam_Limit(const EffectParamInfo& row, float value)
{
    if (value < row.min) {
        value = row.min;
    } else if (value > row.max) {
        value = row.max;
    }
    return row.integer ? std::floor(value) : value;
}

Glide ParamRamp::Take()
{
    // Acquire pairs with the release in SetTarget, so a new count guarantees its target is
    // visible. Several requests between two blocks collapse into one glide to the newest,
    // restarted from the current value over the full length.
    const uint32_t requests = requests_.load(std::memory_order_acquire);
    if (requests != taken_) {
        taken_ = requests;
        glide_.Start(requested_.load(std::memory_order_relaxed));
    }
    return glide_;
}

GainEffect::GainEffect(const float* params) : gain_(EffectParam_Limit(kGainEffectParams[1], params[1]), kFastGlide)
{
    SetBypass(params[0]);
}

void GainEffect::SetGain(float gain)
{
    // Direct callers bypass SetParam's NaN check, and the limit would let a NaN through.
    if (!std::isnan(gain)) {
        gain_.SetTarget(EffectParam_Limit(kGainEffectParams[1], gain));
    }
}

void GainEffect::SetOwnParam(int index, float value)
{
    if (index == 1) {
        SetGain(value);
    }
}

void GainEffect::Process(float* samples, int channels, int frames)
{
    // The glide goes on while bypassed, so un-bypassing applies the gain already reached.
    const bool bypassed = bypass.load(std::memory_order_relaxed);
    for (int f = 0; f < frames; ++f) {
        const float gain = gain_.Next();
        if (bypassed) {
            continue;
        }
        for (int c = 0; c < channels; ++c) {
            samples[f * channels + c] *= gain;
        }
    }
}

BitcrusherEffect::BitcrusherEffect(const float* params)
    : gain_(EffectParam_Limit(kBitcrusherEffectParams[1], params[1]), kSlowGlide),
      factor_(static_cast<int32_t>(EffectParam_Limit(kBitcrusherEffectParams[2], params[2]))),
      resolution_(static_cast<int32_t>(EffectParam_Limit(kBitcrusherEffectParams[3], params[3]))),
      mix_(EffectParam_Limit(kBitcrusherEffectParams[4], params[4]))
{
    SetBypass(params[0]);
}

void BitcrusherEffect::SetOwnParam(int index, float value)
{
    if (index < 1 || index > 4) {
        return;
    }
    const float limited = EffectParam_Limit(kBitcrusherEffectParams[index], value);
    switch (index) {
    case 1: gain_.SetTarget(limited); break;
    case 2: factor_.store(static_cast<int32_t>(limited), std::memory_order_relaxed); break;
    case 3: resolution_.store(static_cast<int32_t>(limited), std::memory_order_relaxed); break;
    default: mix_.SetTarget(limited); break;
    }
}

void BitcrusherEffect::Process(float* samples, int channels, int frames)
{
    const bool bypassed = bypass.load(std::memory_order_relaxed);
    const uint64_t factor = static_cast<uint64_t>(std::max(factor_.load(std::memory_order_relaxed), 1));
    // Resolution 8 gives 2^7 = 128 levels per polarity.
    const float levels = static_cast<float>(static_cast<int32_t>(std::pow(2.0, resolution_.load(std::memory_order_relaxed) - 1)));
    // Channels past the eighth have no held sample and stay dry, without gain.
    const int crushed = std::min(channels, kHeldChannels);
    Glide mixGlide = mix_.Take();
    for (int f = 0; f < frames; ++f) {
        const float gain = gain_.Next();
        const float mix = mixGlide.Next();
        float* frame = samples + static_cast<size_t>(f) * channels;
        for (int c = 0; c < crushed; ++c) {
            if (counter_ == 0) {
                // Gain acts before the clamp, so a high gain clips the crushed signal; the dry
                // part never receives it.
                held_[c] = std::clamp(gain * frame[c], -1.0f, 1.0f);
            }
            if (bypassed) {
                continue;
            }
            // Positive values land on multiples of 1/(L - 1), the others on multiples of 1/L,
            // so both +1 and -1 are reached.
            const float q = held_[c] > 0.0f ? levels - 1.0f : levels;
            // With 128 levels, 0.5 becomes round(63.5)/127 = 64/127, while -0.5 stays -64/128.
            held_[c] = std::round(q * held_[c]) / q;
            frame[c] = (1.0f - mix) * frame[c] + mix * held_[c];
        }
        // Advances even while bypassed. After a drop in factor from 20 to 5, a count of 12 wraps
        // to 3.
        counter_ = (counter_ + 1) % factor;
    }
    // Without this the next block would repeat the glide from its old position.
    mix_.Keep(mixGlide);
}

}  // namespace zorove_al
