/*
 * Runs the reverb in place on interleaved float frames. The constructor allocates the delay lines
 * of both channels, so Process needs no allocation for them. The setters store atomics or a glide
 * target, while the filter state changes only in Process, which has to see the blocks in order
 * because each filter carries its history over.
 */
#include "audio/layer/reverb_effect.h"

#include <algorithm>
#include <cmath>

namespace zorove_al {

namespace {

// Delay lengths in frames, the same at every sample rate; channel 1's are 23 frames longer.
constexpr uint64_t kCombFrames[] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
constexpr uint64_t kAllpassFrames[] = {556, 441, 341, 225};
constexpr uint64_t kStereoSpread = 23;
constexpr float kInputScale = 0.015f;

// Relaxed is enough because each setting is a lone float that guards no other data.
float RelaxedReverb(const std::atomic<float>& value)
{
    return value.load(std::memory_order_relaxed);
}

}  // namespace

// The slot at index holds the value written buffer.size() frames ago, so it is read before being
// overwritten. The low-pass runs on that output first, so the feedback is already damped; damp1 =
// 0 passes it unfiltered.
float ReverbComb::Process(float input, float feedback, float damp1)
{
    const float out = buffer[index];
    store = out * (1.0f - damp1) + store * damp1;
    buffer[index] = input + store * feedback;
    // A compare, not a division, per step: the reverb steps twelve filters per frame and channel.
    if (++index == buffer.size()) {
        index = 0;
    }
    return out;
}

float ReverbAllpass::Process(float input)
{
    const float out = buffer[index];
    buffer[index] = out * feedback + input;
    if (++index == buffer.size()) {
        index = 0;
    }
    return out - input;
}

Reverb1Effect::Reverb1Effect(const float* params) : mix_(std::clamp(params[3], 0.0f, 1.0f))
{
    combs_.reserve(kReverbChannels * kCombs);
    allpasses_.reserve(kReverbChannels * kAllpasses);
    // Channel by channel, as Process finds filter i of channel c at c * count + i.
    for (uint64_t channel = 0; channel < kReverbChannels; ++channel) {
        for (uint64_t frames : kCombFrames) {
            combs_.emplace_back(frames + channel * kStereoSpread);
        }
    }
    for (uint64_t channel = 0; channel < kReverbChannels; ++channel) {
        for (uint64_t frames : kAllpassFrames) {
            allpasses_.emplace_back(frames + channel * kStereoSpread);
        }
    }
    SetBypass(params[0]);
    SetSize(params[1]);
    SetDamp(params[2]);
}

// Maps 0..1 to a feedback of 0.7..0.98, so 0.5 gives 0.84. Staying below 1 lets the tail die away.
void Reverb1Effect::SetSize(float size)
{
    feedback_.store(std::clamp(std::clamp(size, 0.0f, 1.0f) * 0.28f + 0.7f, 0.0f, 1.0f), std::memory_order_relaxed);
}

void Reverb1Effect::SetDamp(float damp)
{
    damp1_.store(std::clamp(std::clamp(damp, 0.0f, 1.0f) * 0.4f, 0.0f, 1.0f), std::memory_order_relaxed);
}

// Index 0, the bypass, has no case here; the constructor sets it through SetBypass.
void Reverb1Effect::SetOwnParam(int index, float value)
{
    switch (index) {
    case 1: SetSize(value); break;
    case 2: SetDamp(value); break;
    case 3: mix_.SetTarget(std::clamp(value, 0.0f, 1.0f)); break;
    default: break;
    }
}

void Reverb1Effect::Process(float* samples, int channels, int frames)
{
    const bool bypassed = bypass.load(std::memory_order_relaxed);
    // Channels past the second are left untouched.
    const int reverberated = std::min(channels, kReverbChannels);
    // Read once, so the whole block uses the same feedback and damping even if a setter runs
    // meanwhile.
    const float feedback = RelaxedReverb(feedback_);
    const float damp1 = RelaxedReverb(damp1_);
    Glide mixGlide = mix_.Take();
    for (int f = 0; f < frames; ++f) {
        // The filters keep running while bypassed; only the wet share goes.
        const float mix = bypassed ? (mixGlide.Next(), 0.0f) : mixGlide.Next();
        float* frame = samples + static_cast<size_t>(f) * channels;
        for (int c = 0; c < reverberated; ++c) {
            const float x = frame[c];
            const float in = x * kInputScale;
            float wet = 0.0f;
            for (int i = 0; i < kCombs; ++i) {
                wet += combs_[static_cast<size_t>(c * kCombs + i)].Process(in, feedback, damp1);
            }
            for (int i = 0; i < kAllpasses; ++i) {
                wet = allpasses_[static_cast<size_t>(c * kAllpasses + i)].Process(wet);
            }
            // While bypassed mix is 0, which leaves the dry sample.
            frame[c] = (1.0f - mix) * x + mix * wet;
        }
    }
    mix_.Keep(mixGlide);
}

}  // namespace zorove_al
