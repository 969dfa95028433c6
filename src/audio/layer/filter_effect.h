// Second-order high-pass and low-pass filters: direct-form-I biquads whose coefficients follow
// the Audio EQ Cookbook, recomputed on the main thread when cutoff or q changes, with state for
// the first eight channels. The cutoff never exceeds half the output sample rate.
#pragma once

#include "audio/layer/audio_effect.h"

namespace zorove_al {

// The cutoff rule: below 10 Hz becomes 10; anything else at most 20000 Hz and half the rate.
float EffectCutoff_Limit(float cutoff, float sampleRate);

class BiquadEffect : public AudioEffect {
public:
    void Process(float* samples, int channels, int frames) override;

protected:
    BiquadEffect(const float* params, int sampleRate, bool highPass);

private:
    void SetOwnParam(int index, float value) override;
    static constexpr int kFilteredChannels = 8;
    // About -600 dB: a state this small at a block's end is silence.
    static constexpr float kSilentState = 1e-30f;
    void SetCutoff(float cutoff);
    void UpdateCoefficients();

    bool highPass_;
    float sampleRate_;
    std::atomic<float> cutoff_{0.0f};
    std::atomic<float> q_{1.0f};
    std::atomic<float> b0_{0.0f}, b1_{0.0f}, b2_{0.0f}, a1_{0.0f}, a2_{0.0f};
    float x1_[kFilteredChannels] = {}, x2_[kFilteredChannels] = {};
    float y1_[kFilteredChannels] = {}, y2_[kFilteredChannels] = {};
};

class HPF2Effect : public BiquadEffect {
public:
    HPF2Effect(const float* params, int sampleRate) : BiquadEffect(params, sampleRate, true) {}
};

class LPF2Effect : public BiquadEffect {
public:
    LPF2Effect(const float* params, int sampleRate) : BiquadEffect(params, sampleRate, false) {}
};

}  // namespace zorove_al
