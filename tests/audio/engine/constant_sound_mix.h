// A 48 kHz float stereo device with the bus graph, 8 sources and one looping constant sound
// (sound 0), mixed block by block the way the output thread mixes.
#pragma once

#include "audio/engine/emitter.h"
#include "audio/engine/sound_asset.h"
#include "audio/engine/voice.h"
#include "audio/layer/al.h"
#include "audio/layer/audio_bus.h"
#include "audio/layer/mixer.h"

#include "core/gc/collector_test_support.h"

#include <vector>

class ConstantSoundMix : public CollectorTest {
protected:
    void SetUp() override
    {
        CollectorTest::SetUp();
        device_.format = zorove_al::AL_FORMAT_STEREO_FLOAT32;
        zorove_al::ALC_InitPanning(&device_);
        context_ = zorove_al::alcCreateContext(&device_);
        zorove_al::alcMakeContextCurrent(context_);
        zorove_al::AudioBusManager::Create();
        zorove_al::AL_SetLastMixTime(0);
        zorove_al::alGenBuffers(1, &buffer_);
        zorove_al::alBufferData(buffer_, zorove_al::AL_FORMAT_MONO16, samples_.data(),
                                static_cast<int>(samples_.size() * 2), 48000);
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
        zorove_al::AudioBusManager::Destroy();
        zorove_al::alcMakeContextCurrent(nullptr);
        zorove_al::alcDestroyContext(context_);
        CollectorTest::TearDown();
    }

    // The next block of `frames` stereo frames, the sources advanced past it.
    std::vector<float> MixBlock(int frames)
    {
        std::vector<float> out(2 * size_t(frames), -9.0f);
        zorove_al::ALC_MixBlock(&device_, out.data(), frames, true);
        zorove_al::ALC_AdvanceSources(&device_, frames);
        return out;
    }

    zorove_al::ALCdevice_struct device_;
    zorove_al::ALCcontext_struct* context_ = nullptr;
    int buffer_ = 0;
    std::vector<int16_t> samples_ = std::vector<int16_t>(4800, 16384);
};
