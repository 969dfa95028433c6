// The DSP side of audio effects: instances that process a bus's interleaved block in place on
// the output device's thread, while the main thread writes their parameters without a lock, so
// every field so written is a relaxed atomic. Each instance belongs to the effect struct that
// made it when the struct entered a bus slot.
#pragma once

#include <atomic>
#include <cmath>
#include <cstdint>

namespace zorove_al {

// One row of an effect's parameter table; row 0 is always the bypass switch.
struct EffectParamInfo {
    const char* name;
    float min;
    float max;
    float defaultValue;
    bool integer;
};

// Clamps a value to a row (a NaN passes unchanged), rounding integer rows down.
float EffectParam_Limit(const EffectParamInfo& row, float value);

class AudioEffect {
public:
    virtual ~AudioEffect() = default;
    virtual void Process(float* samples, int channels, int frames) = 0;
    // Parameter 0 is the bypass; a NaN for any other is ignored, since it would poison a glide,
    // a delay line or a filter's state for good.
    void SetParam(int index, float value)
    {
        if (index == 0) {
            SetBypass(value);
        } else if (!std::isnan(value)) {
            SetOwnParam(index, value);
        }
    }
    // A NaN counts as set.
    void SetBypass(float value) { bypass.store(!(value == 0.0f), std::memory_order_relaxed); }

    std::atomic<bool> bypass{false};

protected:
    // Parameters from 1 on, never NaN.
    virtual void SetOwnParam(int index, float value) = 0;
};

// A one-pole glide towards a target, one step per frame.
class ParamSmoother {
public:
    ParamSmoother(float value, float k) : a_(1.0f - k), k_(k), target_(value), current_(value) {}
    void SetTarget(float value) { target_.store(value, std::memory_order_relaxed); }
    float Target() const { return target_.load(std::memory_order_relaxed); }
    float Next()
    {
        current_ = a_ * target_.load(std::memory_order_relaxed) + k_ * current_;
        return current_;
    }

private:
    float a_;
    float k_;
    std::atomic<float> target_;
    float current_;
};

// A straight glide to a target, one step per frame.
struct Glide {
    static constexpr int64_t kLength = 720;
    void Start(float value)
    {
        target = value;
        remaining = kLength;
        step = (target - current) / static_cast<float>(kLength);
    }
    float Next()
    {
        if (remaining > 0) {
            --remaining;
            current += step;
        } else {
            current = target;
            step = 0.0f;
        }
        return current;
    }
    // Every later frame gives the target.
    bool Settled() const { return remaining == 0; }

    float target;
    float current;
    float step = 0.0f;
    int64_t remaining = 0;
};

// A glide over 720 frames to the targets the main thread posts. The device thread owns the glide:
// it takes the newest target up at the start of a block (Take), steps a copy of the glide through
// the block in registers and puts it back (Keep), so a request never meets a glide half updated.
class ParamRamp {
public:
    explicit ParamRamp(float value) : requested_(value), glide_{value, value} {}
    // Main thread.
    void SetTarget(float value)
    {
        requested_.store(value, std::memory_order_relaxed);
        requests_.fetch_add(1, std::memory_order_release);
    }
    // Device thread.
    Glide Take();
    void Keep(const Glide& glide) { glide_ = glide; }

private:
    std::atomic<float> requested_;
    std::atomic<uint32_t> requests_{0};
    uint32_t taken_ = 0;
    Glide glide_;
};

// e^(-pi/120) and e^(-pi/360): the share of the old value a smoother keeps per frame.
constexpr float kFastGlide = 0.9741598f;
constexpr float kSlowGlide = 0.9913113f;

extern const EffectParamInfo kGainEffectParams[2];
extern const EffectParamInfo kBitcrusherEffectParams[5];

// A smoothed volume; also every bus's gain stage, after its effect slots.
class GainEffect : public AudioEffect {
public:
    GainEffect() = default;
    explicit GainEffect(const float* params);
    void Process(float* samples, int channels, int frames) override;
    // Clamped to the "gain" row; a NaN is ignored, since it would poison the glide.
    void SetGain(float gain);
    float GetGain() const { return gain_.Target(); }

private:
    void SetOwnParam(int index, float value) override;
    ParamSmoother gain_{1.0f, kFastGlide};
};

// Holds each channel's sample for `factor` frames, quantised to `resolution` bits, mixed with the
// dry signal.
class BitcrusherEffect : public AudioEffect {
public:
    explicit BitcrusherEffect(const float* params);
    void Process(float* samples, int channels, int frames) override;

private:
    void SetOwnParam(int index, float value) override;
    static constexpr int kHeldChannels = 8;
    ParamSmoother gain_;
    std::atomic<int32_t> factor_;
    std::atomic<int32_t> resolution_;
    ParamRamp mix_;
    float held_[kHeldChannels] = {};
    uint64_t counter_ = 0;
};

}  // namespace zorove_al
