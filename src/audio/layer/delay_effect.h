// The delay effect: a feedback echo per channel through a circular line of five seconds, read at
// a fractional delay. Time, feedback and mix glide over 720 frames, so a change of time bends the
// echo's pitch instead of clicking.
#pragma once

#include "audio/layer/audio_effect.h"

#include <vector>

namespace zorove_al {

// Columns are channels, rows are frames; each channel has its last written frame.
class DelayLine {
public:
    // Both raised to at least 1; the line starts silent.
    void Resize(int channels, uint64_t length);
    float& At(int channel, uint64_t frame) { return samples_[frame * static_cast<uint64_t>(channels_) + channel]; }
    int Channels() const { return channels_; }
    uint64_t Length() const { return length_; }

    std::vector<uint64_t> positions;

private:
    std::vector<float> samples_;
    int channels_ = 1;
    uint64_t length_ = 1;
};

class DelayEffect : public AudioEffect {
public:
    // `channels` and `sampleRate` are the output device's when the instance is made.
    DelayEffect(const float* params, int channels, int sampleRate);
    void Process(float* samples, int channels, int frames) override;

private:
    void SetOwnParam(int index, float value) override;
    ParamRamp time_;
    ParamRamp feedback_;
    ParamRamp mix_;
    DelayLine line_;
    int64_t sampleRate_;
};

}  // namespace zorove_al
