// Positions and masks heard, not only stored: voices on an emitter mixed by the block mixer at
// known distances under the falloff models, and a voice whose mask misses the device.
#include "audio/engine/emitter.h"
#include "audio/engine/sound_asset.h"
#include "audio/engine/voice.h"
#include "audio/engine/voice_parameters.h"
#include "audio/layer/al.h"
#include "audio/layer/audio_bus.h"
#include "audio/layer/mixer.h"

#include "constant_sound_mix.h"

#include <vector>

using namespace zorove_al;

namespace {

constexpr int kPositionalFrames = 256;

class PositionalSound : public ConstantSoundMix {
protected:
    void TearDown() override
    {
        Audio_SetFalloffModel(0);
        ConstantSoundMix::TearDown();
    }

    // The left channel's level of a block in which only the given voice plays.
    float Level() { return MixBlock(kPositionalFrames)[2 * (kPositionalFrames - 1)]; }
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
