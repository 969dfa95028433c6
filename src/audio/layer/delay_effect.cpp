/*
 * Mixes each channel with an echo of itself. For each frame, Process reads the line at a
 * fractional distance behind the last written frame, writes the input plus the fed-back echo one
 * frame further on, and blends dry and wet in place. Parameter changes only set targets, which the
 * glides then approach inside Process. The line is sized once, in the constructor, for the longest
 * delay.
 */
#include "audio/layer/delay_effect.h"

#include <algorithm>
#include <cmath>

namespace zorove_al {

namespace {

constexpr float kLongestSeconds = 5.0f;

}  // namespace

void DelayLine::Resize(int channels, uint64_t length)
{
    channels_ = std::max(channels, 1);
    length_ = std::max<uint64_t>(length, 1);
    positions.assign(static_cast<size_t>(channels_), 0);
    samples_.assign(static_cast<size_t>(channels_) * length_, 0.0f);
}

DelayEffect::DelayEffect(const float* params, int channels, int sampleRate)
    : time_(std::clamp(params[1], 0.0f, kLongestSeconds)), feedback_(std::clamp(params[2], 0.0f, 1.0f)),
      mix_(std::clamp(params[3], 0.0f, 1.0f)), sampleRate_(sampleRate)
{
    SetBypass(params[0]);
    // One frame more than the longest delay: at 48000 Hz that is 240001 frames, so a read 240000
    // frames back still lands on a frame of its own.
    line_.Resize(channels, static_cast<uint64_t>(static_cast<float>(sampleRate) * kLongestSeconds + 1.0f));
}

void DelayEffect::SetOwnParam(int index, float value)
{
    switch (index) {
    // The same limits as in the constructor; the upper one keeps the read distance within the
    // line.
    case 1: time_.SetTarget(std::clamp(value, 0.0f, kLongestSeconds)); break;
    case 2: feedback_.SetTarget(std::clamp(value, 0.0f, 1.0f)); break;
    case 3: mix_.SetTarget(std::clamp(value, 0.0f, 1.0f)); break;
    default: break;
    }
}

void DelayEffect::Process(float* samples, int channels, int frames)
{
    const bool bypassed = bypass.load(std::memory_order_relaxed);
    // A block wider than the line leaves its extra channels dry.
    const int delayed = std::min(channels, line_.Channels());
    const int64_t length = static_cast<int64_t>(line_.Length());
    // Rows are as wide as the line, not the block, so a narrower block still has to step by the
    // line's channels.
    const uint64_t stride = static_cast<uint64_t>(line_.Channels());
    const float rate = static_cast<float>(sampleRate_);
    float* line = &line_.At(0, 0);
    uint64_t* positions = line_.positions.data();
    const auto delayFrame = [&](float* frame, float time, float feedback, float mix) {
        const float d = rate * time;
        const int32_t n = static_cast<int32_t>(d);
        const float fraction = d - static_cast<float>(n);
        for (int c = 0; c < delayed; ++c) {
            const float x = frame[c];
            // Counted from the last written frame, before this one is stored, so even a delay of
            // zero gives the previous frame.
            int64_t r0 = static_cast<int64_t>(static_cast<uint32_t>(positions[c])) - n;
            int64_t r1 = r0 - 1;
            while (r0 < 0) {
                r0 += length;
            }
            while (r1 < 0) {
                r1 += length;
            }
            const float a = line[static_cast<uint64_t>(r0) * stride + c];
            const float b = line[static_cast<uint64_t>(r1) * stride + c];
            // Linear interpolation: a distance of 24.25 frames takes three quarters of the frame
            // 24 back and one quarter of the frame 25 back.
            const float y = a + (b - a) * fraction;
            int64_t written = static_cast<int64_t>(positions[c]) + 1;
            if (written >= length) {
                written = 0;
            }
            positions[c] = static_cast<uint64_t>(written);
            // The echo goes back in scaled: with feedback 0.5 an impulse returns at 1, 0.5, 0.25
            // and so on, before the mix.
            line[static_cast<uint64_t>(written) * stride + c] = x + feedback * y;
            frame[c] = (1.0f - mix) * x + mix * y;
        }
    };
    // The glides and the line keep running while bypassed; only the wet share goes.
    Glide time = time_.Take();
    Glide feedback = feedback_.Take();
    Glide mix = mix_.Take();
    if (time.Settled() && feedback.Settled() && mix.Settled()) {
        // The common case, every frame with the same values: none of the glides' steps.
        const float t = time.Next();
        const float fb = feedback.Next();
        const float m = bypassed ? (mix.Next(), 0.0f) : mix.Next();
        for (int f = 0; f < frames; ++f) {
            delayFrame(samples + static_cast<size_t>(f) * channels, t, fb, m);
        }
    } else {
        for (int f = 0; f < frames; ++f) {
            const float t = time.Next();
            const float fb = feedback.Next();
            // Next is called even when its value is not used, so the mix glide keeps pace with the
            // other two.
            const float m = bypassed ? (mix.Next(), 0.0f) : mix.Next();
            delayFrame(samples + static_cast<size_t>(f) * channels, t, fb, m);
        }
    }
    time_.Keep(time);
    feedback_.Keep(feedback);
    mix_.Keep(mix);
}

}  // namespace zorove_al
