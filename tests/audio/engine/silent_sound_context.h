// A context of the software audio layer for tests that play voices: one silent sound at index 0
// (8000 samples a second) and 8 sources. Open and Close bracket each test.
#pragma once

#include "audio/engine/emitter.h"
#include "audio/engine/sound_asset.h"
#include "audio/engine/voice.h"
#include "audio/layer/al.h"

#include <cstdint>
#include <vector>

class SilentSoundContext {
public:
    void Open(int32_t samples, float gain, const char* name)
    {
        using namespace zorove_al;
        samples_.assign(size_t(samples), 0);
        context = alcCreateContext(nullptr);
        alcMakeContextCurrent(context);
        alGenBuffers(1, &buffer_);
        alBufferData(buffer_, AL_FORMAT_MONO16, samples_.data(), static_cast<int>(samples_.size() * 2), 8000);
        Audio_ResizeSounds(1);
        auto* sound = new cAudio_Sound;
        sound->gain.Reset(gain);
        sound->alBuffer = buffer_;
        Audio_SetSound(0, sound, name);
        Audio_CreateSources(8);
    }

    void Close()
    {
        using namespace zorove_al;
        Audio_FreeSources();
        Audio_FreeEmitters();
        Audio_FreeSounds();
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(context);
    }

    zorove_al::ALCcontext_struct* context = nullptr;

private:
    int buffer_ = 0;
    std::vector<int16_t> samples_;
};
