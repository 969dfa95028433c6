// The mixer's stages for one source and one block: resampling a source into floats, adding them
// into a bus buffer with per-channel gains that ramp across the block, and converting the mixed
// block into the device's format. Sample bytes lie at any alignment inside the loaded image, so
// they are read with memcpy-based loads.
#include "audio/layer/al.h"
#include "audio/layer/mixer.h"
#include "core/collections/little_endian.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace zorove_al {

namespace {

constexpr float kSilentGain = 0.001f;
constexpr float kSmallestGainStep = 1.1920929e-7f;

// A buffer's sample shape, looked up once per fetch rather than per sample.
struct SampleShape {
    int channels;
    int bytes;

    explicit SampleShape(const ALbuffer_struct& buffer)
        : channels(FormatChannels(buffer.format)), bytes(FormatBytesPerSample(buffer.format))
    {
    }
};

float Sample(const ALbuffer_struct& buffer, const SampleShape& shape, uint64_t frame, int channel)
{
    const int bytes = shape.bytes;
    const uint8_t* at = buffer.data + (frame * static_cast<uint64_t>(shape.channels) + channel) * bytes;
    if (bytes == 1) {
        return static_cast<float>(*at - 128) * 0.0078125f;
    }
    if (bytes == 2) {
        return static_cast<float>(LittleEndian_Read<int16_t>(at)) * 0.000030517578f;
    }
    return LittleEndian_Read<float>(at);
}

bool HasFrames(const ALbuffer_struct* buffer)
{
    return buffer && buffer->frames > buffer->loopStart;
}

// Moves a position past its buffer's end on through the loop or the queue; null when it runs out.
const ALbuffer_struct* Wrap(const ALbuffer_struct* buffer, bool looping, uint64_t* position)
{
    while (buffer && *position >= static_cast<uint64_t>(buffer->frames)) {
        const uint64_t frames = static_cast<uint64_t>(buffer->frames);
        const uint64_t loopStart = static_cast<uint64_t>(buffer->loopStart);
        if (looping && loopStart < frames) {
            *position = loopStart + (*position - frames) % (frames - loopStart);
            return buffer;
        }
        *position -= frames;
        buffer = buffer->newer;
        if (buffer) {
            *position += static_cast<uint64_t>(buffer->loopStart);
        }
    }
    return buffer;
}

// The sample after `position`: past the end it comes from the loop start or the next buffer.
float NextSample(const ALbuffer_struct& buffer, const SampleShape& shape, bool looping, uint64_t position, int channel,
                 float current)
{
    if (position + 1 < static_cast<uint64_t>(buffer.frames)) {
        return Sample(buffer, shape, position + 1, channel);
    }
    if (looping) {
        return Sample(buffer, shape, static_cast<uint64_t>(buffer.loopStart), channel);
    }
    if (HasFrames(buffer.newer)) {
        return Sample(*buffer.newer, SampleShape(*buffer.newer), static_cast<uint64_t>(buffer.newer->loopStart), channel);
    }
    return current;
}

// One output frame of a source: the interpolated sample of each channel at the position.
template <int Channels>
void InterpolatedFrame(const ALbuffer_struct& buffer, const SampleShape& shape, bool looping, uint64_t position, float weight,
                       float* frame)
{
    for (int c = 0; c < Channels; ++c) {
        const float s0 = Sample(buffer, shape, position, c);
        const float s1 = NextSample(buffer, shape, looping, position, c, s0);
        frame[c] = (1.0f - weight) * s0 + weight * s1;
    }
}

// Output frames from this one on whose position and the position after it both lie in the buffer,
// so neither needs the wrap or the next buffer; at most `limit`.
int FramesInside(uint64_t position, uint64_t fraction, uint64_t step, uint64_t frames, int limit)
{
    if (position + 1 >= frames) {
        return 0;
    }
    if (step == 0) {
        return limit;
    }
    const uint64_t room = ((frames - 2 - position) << kFractionBits) + kFractionMask - fraction;
    return static_cast<int>(std::min<uint64_t>(static_cast<uint64_t>(limit), room / step + 1));
}

// The common case: `run` frames of 16-bit samples read straight from the buffer, with no end in
// sight. The gains are copied to locals, since the output could otherwise alias them and be
// reloaded every frame, and the position runs as one fixed-point counter.
template <int Channels, int Outputs>
void MixRun16(float* out, int outputChannels, const float (*gains)[kMaxSourceChannels], int run, const uint8_t* data,
              uint64_t step, uint64_t* position, uint64_t* fraction)
{
    constexpr int kOutputs = Outputs != 0 ? Outputs : kMaxSourceChannels;
    if constexpr (Outputs != 0) {
        outputChannels = Outputs;
    }
    // The samples' scale to [-1, 1) goes into the gains, once per run instead of per sample.
    float gain[Channels][kOutputs] = {};
    for (int c = 0; c < Channels; ++c) {
        for (int k = 0; k < outputChannels; ++k) {
            gain[c][k] = gains[c][k] * 0.000030517578f;
        }
    }
    uint64_t cursor = (*position << kFractionBits) | *fraction;
    // A stereo source on a stereo device feeds each side from its own channel only: half the work.
    if constexpr (Channels == 2 && Outputs == 2) {
        if (gain[0][1] == 0.0f && gain[1][0] == 0.0f) {
            for (int f = 0; f < run; ++f) {
                const uint8_t* at = data + (cursor >> kFractionBits) * 4;
                const float weight = static_cast<float>(cursor & kFractionMask) * (1.0f / (1 << kFractionBits));
                const float l0 = static_cast<float>(LittleEndian_Read<int16_t>(at));
                const float r0 = static_cast<float>(LittleEndian_Read<int16_t>(at + 2));
                const float l1 = static_cast<float>(LittleEndian_Read<int16_t>(at + 4));
                const float r1 = static_cast<float>(LittleEndian_Read<int16_t>(at + 6));
                out[0] += gain[0][0] * (l0 + weight * (l1 - l0));
                out[1] += gain[1][1] * (r0 + weight * (r1 - r0));
                out += 2;
                cursor += step;
            }
            *position = cursor >> kFractionBits;
            *fraction = cursor & kFractionMask;
            return;
        }
    }
    for (int f = 0; f < run; ++f) {
        const uint8_t* at = data + (cursor >> kFractionBits) * Channels * 2;
        const float weight = static_cast<float>(cursor & kFractionMask) * (1.0f / (1 << kFractionBits));
        float frame[Channels];
        for (int c = 0; c < Channels; ++c) {
            const float s0 = static_cast<float>(LittleEndian_Read<int16_t>(at + 2 * c));
            const float s1 = static_cast<float>(LittleEndian_Read<int16_t>(at + 2 * (c + Channels)));
            frame[c] = s0 + weight * (s1 - s0);
        }
        for (int k = 0; k < outputChannels; ++k) {
            float sum = 0.0f;
            for (int c = 0; c < Channels; ++c) sum += gain[c][k] * frame[c];
            out[k] += sum;
        }
        out += outputChannels;
        cursor += step;
    }
    *position = cursor >> kFractionBits;
    *fraction = cursor & kFractionMask;
}

// `run` frames of 16-bit samples resampled straight from the buffer, with no end in sight: the same
// values InterpolatedFrame gives, without looking up the shape or the wrap for every sample.
template <int Channels>
void FetchRun16(float* dest, int run, const uint8_t* data, uint64_t step, uint64_t* position, uint64_t* fraction)
{
    uint64_t cursor = (*position << kFractionBits) | *fraction;
    for (int f = 0; f < run; ++f) {
        const uint8_t* at = data + (cursor >> kFractionBits) * Channels * 2;
        const float weight = static_cast<float>(cursor & kFractionMask) / (1 << kFractionBits);
        for (int c = 0; c < Channels; ++c) {
            const float s0 = static_cast<float>(LittleEndian_Read<int16_t>(at + 2 * c)) * 0.000030517578f;
            const float s1 = static_cast<float>(LittleEndian_Read<int16_t>(at + 2 * (c + Channels))) * 0.000030517578f;
            dest[f * Channels + c] = (1.0f - weight) * s0 + weight * s1;
        }
        cursor += step;
    }
    *position = cursor >> kFractionBits;
    *fraction = cursor & kFractionMask;
}

// Outputs is the output channel count when known at compile time (stereo, the usual device), else 0.
template <int Channels, int Outputs>
int FetchAndMix(float* dest, int outputChannels, const float (*gains)[kMaxSourceChannels], int n, const ALbuffer_struct& buffer,
                const ALsource_struct& source, const ALCdevice_struct& device)
{
    if constexpr (Outputs != 0) {
        outputChannels = Outputs;
    }
    const uint64_t step = static_cast<uint64_t>(ALsource_Step(source.pitchFactor, source, buffer, device));
    uint64_t position = source.offset;
    uint64_t fraction = source.fraction;
    const ALbuffer_struct* current = &buffer;
    SampleShape shape(buffer);
    int i = 0;
    auto add = [&](const float* frame) {
        float* out = dest + static_cast<size_t>(i) * outputChannels;
        for (int k = 0; k < outputChannels; ++k) {
            float sum = 0.0f;
            for (int c = 0; c < Channels; ++c) sum += gains[c][k] * frame[c];
            out[k] += sum;
        }
        fraction += step;
        position += fraction >> kFractionBits;
        fraction &= kFractionMask;
        ++i;
    };
    while (i < n) {
        const ALbuffer_struct* wrapped = Wrap(current, source.looping, &position);
        if (!wrapped) {
            break;
        }
        if (wrapped != current) {
            current = wrapped;
            shape = SampleShape(*current);
        }
        float frame[Channels];
        const bool plain16 = shape.bytes == 2 && shape.channels == Channels;
        const int run = plain16 ? FramesInside(position, fraction, step, static_cast<uint64_t>(current->frames), n - i) : 0;
        if (run > 0) {
            MixRun16<Channels, Outputs>(dest + static_cast<size_t>(i) * outputChannels, outputChannels, gains, run,
                                        current->data, step, &position, &fraction);
            i += run;
        }
        if (i < n && run == 0) {
            InterpolatedFrame<Channels>(*current, shape, source.looping, position, static_cast<float>(fraction) / (1 << kFractionBits), frame);
            add(frame);
        }
    }
    return i;
}

// Adds one source channel into one output channel over n frames, the gain moving by `slope` a
// frame when that is more than a float's step, else steady. The strides are template arguments
// for the usual shapes, so the loop can take several frames at once (0: the run-time strides).
template <int SourceStride = 0, int OutputStride = 0>
void AddChannel(const float* source, float* dest, float from, float slope, int n, int sourceStride = SourceStride,
                int outputStride = OutputStride)
{
    if constexpr (SourceStride != 0) {
        sourceStride = SourceStride;
        outputStride = OutputStride;
    }
    if (std::fabs(slope) <= kSmallestGainStep) {
        for (int s = 0; s < n; ++s) dest[outputStride * s] += from * source[sourceStride * s];
        return;
    }
    for (int s = 0; s < n; ++s) dest[outputStride * s] += (from + static_cast<float>(s) * slope) * source[sourceStride * s];
}

}  // namespace

bool ALsource_GainsSettled(int sourceChannels, int outputChannels, const float* current, const float* target, int rampLength)
{
    if (rampLength < 1) {
        return true;
    }
    for (int j = 0; j < sourceChannels; ++j) {
        for (int k = 0; k < outputChannels; ++k) {
            const float weight = ChannelMapGain(sourceChannels, outputChannels, j, k);
            if (std::fabs((weight * target[k] - weight * current[k]) / static_cast<float>(rampLength)) > kSmallestGainStep) {
                return false;
            }
        }
    }
    return true;
}

int ALsource_FetchAndMix(float* dest, int outputChannels, const float* gains, int n, const ALbuffer_struct& buffer,
                         const ALsource_struct& source, const ALCdevice_struct& device)
{
    const int channels = FormatChannels(buffer.format);
    // The gain of each source channel in each output channel, as MixWithRamp applies it.
    float mapped[2][kMaxSourceChannels] = {};
    for (int j = 0; j < channels; ++j) {
        for (int k = 0; k < outputChannels; ++k) {
            const float gain = ChannelMapGain(channels, outputChannels, j, k) * gains[k];
            mapped[j][k] = std::fabs(gain) <= kSilentGain ? 0.0f : gain;
        }
    }
    if (outputChannels == 2) {
        return channels == 1 ? FetchAndMix<1, 2>(dest, outputChannels, mapped, n, buffer, source, device)
                             : FetchAndMix<2, 2>(dest, outputChannels, mapped, n, buffer, source, device);
    }
    return channels == 1 ? FetchAndMix<1, 0>(dest, outputChannels, mapped, n, buffer, source, device)
                         : FetchAndMix<2, 0>(dest, outputChannels, mapped, n, buffer, source, device);
}

bool ALsource_CanFetch(const ALbuffer_struct& buffer)
{
    const int channels = FormatChannels(buffer.format);
    const int bytes = FormatBytesPerSample(buffer.format);
    return (channels == 1 || channels == 2) && (bytes == 1 || bytes == 2 || bytes == 4);
}

int ALsource_Fetch(float* dest, int n, const ALbuffer_struct& buffer, const ALsource_struct& source,
                   const ALCdevice_struct& device)
{
    const int channels = FormatChannels(buffer.format);
    const uint64_t step = static_cast<uint64_t>(ALsource_Step(source.pitchFactor, source, buffer, device));
    uint64_t position = source.offset;
    uint64_t fraction = source.fraction;
    const ALbuffer_struct* current = &buffer;
    SampleShape shape(buffer);
    for (int i = 0; i < n;) {
        const ALbuffer_struct* wrapped = Wrap(current, source.looping, &position);
        if (!wrapped) {
            return i;
        }
        if (wrapped != current) {
            current = wrapped;
            shape = SampleShape(*current);
        }
        const bool plain16 = shape.bytes == 2 && shape.channels == channels && channels <= 2;
        const int run = plain16 ? FramesInside(position, fraction, step, static_cast<uint64_t>(current->frames), n - i) : 0;
        if (run > 0) {
            float* out = dest + static_cast<size_t>(i) * channels;
            if (channels == 1) {
                FetchRun16<1>(out, run, current->data, step, &position, &fraction);
            } else {
                FetchRun16<2>(out, run, current->data, step, &position, &fraction);
            }
            i += run;
            continue;
        }
        const float weight = static_cast<float>(fraction) / (1 << kFractionBits);
        for (int c = 0; c < channels; ++c) {
            const float s0 = Sample(*current, shape, position, c);
            const float s1 = NextSample(*current, shape, source.looping, position, c, s0);
            dest[i * channels + c] = (1.0f - weight) * s0 + weight * s1;
        }
        fraction += step;
        position += fraction >> kFractionBits;
        fraction &= kFractionMask;
        ++i;
    }
    return n;
}

float ChannelMapGain(int sourceChannels, int outputChannels, int j, int k)
{
    if (sourceChannels == 1) {
        return 1.0f;
    }
    if (sourceChannels != 2) {
        return 0.0f;
    }
    switch (outputChannels) {
    case 1:
        return 0.5f;
    case 2:
        return j == k ? 1.0f : 0.0f;
    case 4:
        return k % 2 == j ? 1.0f : 0.0f;
    case 6:
    case 8:
        if (k == 2 || k == 3) {
            return 0.5f;
        }
        return k % 2 == j ? 1.0f : 0.0f;
    default:
        return 0.0f;
    }
}

void MixWithRamp(int sourceChannels, const float* source, int outputChannels, float* dest, const float* current,
                 const float* target, int rampLength, int n)
{
    for (int j = 0; j < sourceChannels; ++j) {
        for (int k = 0; k < outputChannels; ++k) {
            const float weight = ChannelMapGain(sourceChannels, outputChannels, j, k);
            const float from = weight * current[k];
            const float slope = rampLength < 1 ? 0.0f : (weight * target[k] - from) / static_cast<float>(rampLength);
            if (std::fabs(slope) <= kSmallestGainStep && std::fabs(from) <= kSilentGain) {
                continue;
            }
            if (sourceChannels == 2 && outputChannels == 2) {
                AddChannel<2, 2>(source + j, dest + k, from, slope, n);
            } else if (sourceChannels == 1 && outputChannels == 2) {
                AddChannel<1, 2>(source + j, dest + k, from, slope, n);
            } else {
                AddChannel(source + j, dest + k, from, slope, n, sourceChannels, outputChannels);
            }
        }
    }
}

void ALC_WriteOutput(void* out, const float* mixed, int count, int bytesPerSample)
{
    auto* bytes = static_cast<uint8_t*>(out);
    for (int i = 0; i < count; ++i) {
        const float value = std::isfinite(mixed[i]) ? mixed[i] : 0.0f;
        if (bytesPerSample == 2) {
            const float scaled = std::clamp(value * 32768.0f, -32768.0f, 32767.0f);
            LittleEndian_Write(bytes + 2 * i, static_cast<int16_t>(scaled));
        } else if (bytesPerSample == 4) {
            LittleEndian_Write(bytes + 4 * i, value);
        }
    }
}

}  // namespace zorove_al
