// The tremolo effect: the amplitude of each of the first eight channels follows its own
// low-frequency oscillator, which reads one of five shared wavetables with linear interpolation.
// The phase offset shifts the odd channels only, so interleaved stereo alternates.
#pragma once

#include "audio/layer/audio_effect.h"

#include <algorithm>

namespace zorove_al {

class WavetableLFO {
public:
    WavetableLFO();
    void SetRate(float rate);
    void SetSampleRate(uint64_t sampleRate);
    void SetShape(int shape);
    void SetOffset(float offset);
    // This frame's value; then the phase advances.
    float Next()
    {
        const float p = std::min(std::max(phase_, 0.0f), 1.0f) * kTableSize;
        const int i = static_cast<int>(p);
        const float fraction = p - static_cast<float>(i);
        // i is 0..512: the masks wrap 512 to 0 and 513 to 1, so the last entry leads to the first.
        const int i0 = i & (kTableSize - 1);
        const int i1 = (i + 1) & (kTableSize - 1);
        const float value = table_[i0] + (table_[i1] - table_[i0]) * fraction;
        phase_ += increment_;
        while (phase_ >= 1.0f) {
            phase_ -= 1.0f;
        }
        return value;
    }

    static constexpr int kTableSize = 512;

private:
    uint64_t sampleRate_ = 48000;
    const float* table_;  // the shape's wavetable
    float rate_ = 1.0f;
    float phase_ = 0.0f;
    float increment_ = 0.0f;
    float offset_ = 0.0f;
};

class TremoloEffect : public AudioEffect {
public:
    TremoloEffect(const float* params, int sampleRate);
    void Process(float* samples, int channels, int frames) override;

private:
    void SetOwnParam(int index, float value) override;
    static constexpr int kOscillators = 8;
    // The main thread's requests, taken up by the device thread at its next block.
    void ApplyRequests();

    ParamSmoother intensity_;
    WavetableLFO lfos_[kOscillators];
    std::atomic<float> rate_;
    std::atomic<float> offset_;
    std::atomic<int> shape_;
};

}  // namespace zorove_al
