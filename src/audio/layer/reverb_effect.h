// The reverb effect, Freeverb-style: for each of the first two channels the scaled input feeds
// eight parallel comb filters with low-pass feedback, whose sum passes four all-pass filters in
// series, mixed with the dry signal. Size and damp act at once; mix glides over 720 frames.
#pragma once

#include "audio/layer/audio_effect.h"

#include <vector>

namespace zorove_al {

// Every comb shares the effect's feedback and damping, which the main thread writes.
struct ReverbComb {
    explicit ReverbComb(uint64_t frames) : buffer(frames, 0.0f) {}
    float Process(float input, float feedback, float damp1);

    float store = 0.0f;
    std::vector<float> buffer;
    uint64_t index = 0;
};

struct ReverbAllpass {
    explicit ReverbAllpass(uint64_t frames) : buffer(frames, 0.0f) {}
    float Process(float input);

    float feedback = 0.5f;
    std::vector<float> buffer;
    uint64_t index = 0;
};

class Reverb1Effect : public AudioEffect {
public:
    explicit Reverb1Effect(const float* params);
    void Process(float* samples, int channels, int frames) override;

private:
    void SetOwnParam(int index, float value) override;
    static constexpr int kReverbChannels = 2;
    static constexpr int kCombs = 8;
    static constexpr int kAllpasses = 4;
    void SetSize(float size);
    void SetDamp(float damp);

    std::atomic<float> feedback_{0.0f};
    std::atomic<float> damp1_{0.0f};
    ParamRamp mix_;
    std::vector<ReverbComb> combs_;  // channel 0's eight, then channel 1's
    std::vector<ReverbAllpass> allpasses_;  // channel 0's four, then channel 1's
};

}  // namespace zorove_al
