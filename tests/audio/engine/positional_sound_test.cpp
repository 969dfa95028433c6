// Positions and masks heard, not only stored: voices on an emitter mixed by the block mixer at
// known distances under the falloff models, and a voice whose mask misses the device.
#include "audio/engine/emitter.h"
#include "audio/engine/sound_asset.h"
#include "audio/engine/voice.h"
#include "audio/engine/voice_parameters.h"
#include "audio/layer/al.h"
#include "audio/layer/audio_bus.h"
#include "audio/layer/mixer.h"

#include "core/gc/collector_test_support.h"

#include <vector>

using namespace zorove_al;

namespace {

constexpr int kFrames = 256;

// A 48 kHz float stereo device, the bus graph, 8 sources and one looping constant sound.
class PositionalSound : public CollectorTest {
protected:
    void SetUp() override
    {
        CollectorTest::SetUp();
        device_.format = AL_FORMAT_STEREO_FLOAT32;
        ALC_InitPanning(&device_);
        context_ = alcCreateContext(&device_);
        alcMakeContextCurrent(context_);
        AudioBusManager::Create();
        AL_SetLastMixTime(0);
        alGenBuffers(1, &buffer_);
        alBufferData(buffer_, AL_FORMAT_MONO16, samples_.data(), static_cast<int>(samples_.size() * 2), 48000);
        Audio_ResizeSounds(1);
        auto* sound = new cAudio_Sound;
        sound->gain.Reset(1.0f);
        sound->alBuffer = buffer_;
        Audio_SetSound(0, sound, "snd_constant");
        Audio_CreateSources(8);
    }
    void TearDown() override
    {
        Audio_FreeSources();
        Audio_FreeEmitters();
        Audio_FreeSounds();
        Audio_SetFalloffModel(0);
        AudioBusManager::Destroy();
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(context_);
        CollectorTest::TearDown();
    }

    // The left channel's level of a block in which only the given voice plays.
    float Level()
    {
        std::vector<float> out(2 * kFrames, 0.0f);
        ALC_MixBlock(&device_, out.data(), kFrames, true);
        ALC_AdvanceSources(&device_, kFrames);
        return out[2 * (kFrames - 1)];
    }
    // Plays on a new emitter straight ahead of the listener at `distance`, alone.
    float LevelAt(int model, float distance)
    {
        Audio_StopAll(true);
        Audio_SetFalloffModel(model);
        const int emitter = Audio_CreateEmitter();
        Audio_SetEmitterPosition(emitter, 0.0f, 0.0f, -distance);
        Audio_SetEmitterFalloff(emitter, 100.0f, 500.0f, 1.0f);
        AudioPlayParams params;
        params.InitOnEmitter(emitter, 0, true, 1.0);
        Audio_PlaySound(params);
        Level();
        const float level = Level();
        Audio_FreeEmitter(emitter);
        return level;
    }

    ALCdevice_struct device_;
    ALCcontext_struct* context_ = nullptr;
    int buffer_ = 0;
    std::vector<int16_t> samples_ = std::vector<int16_t>(4800, 16384);
};

TEST_F(PositionalSound, FalloffModelsChangeTheMixedLevelAtKnownDistances)
{
    struct Row {
        int model;
        float distance;
        float share;  // of the level without attenuation
    };
    const Row rows[] = {
        {1, 300.0f, 100.0f / 300.0f},  // inverse: r / (r + f (d - r))
        {3, 300.0f, 0.5f},             // linear: 1 - f (d - r) / (m - r)
        {2, 50.0f, 1.0f},              // inverse, clamped: nearer than r is r
        {9, 300.0f, 1.0f},             // an unknown model attenuates nothing
    };
    const float plain = LevelAt(0, 300.0f);
    ASSERT_GT(plain, 0.1f);
    for (const Row& row : rows) {
        EXPECT_NEAR(LevelAt(row.model, row.distance), plain * row.share, 1e-3f) << row.model;
    }
}

TEST_F(PositionalSound, AVoiceWhoseMaskLacksTheDeviceBitIsSilent)
{
    AudioPlayParams params;
    params.InitPlain(0, 1.0, true);
    const int voice = Audio_PlaySound(params);
    Level();
    ASSERT_GT(Level(), 0.1f);
    Audio_SetVoiceListenerMask(voice, 2);
    EXPECT_EQ(Level(), 0.0f);
}

}  // namespace
