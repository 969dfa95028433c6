#include "platform/audio/audio_output.h"

#include <SDL2/SDL.h>

struct AudioOutput {
    SDL_AudioDeviceID id = 0;
    int channels = 0;
    AudioOutputPull pull = nullptr;
    void* user = nullptr;
};

namespace {

constexpr int kFrequency = 48000;
constexpr int kChannels = 2;
constexpr int kBlockFrames = 1024;
constexpr int kBytesPerSample = 4;

void Callback(void* userdata, Uint8* stream, int length)
{
    auto* output = static_cast<AudioOutput*>(userdata);
    const int frames = length / (output->channels * kBytesPerSample);
    output->pull(output->user, reinterpret_cast<float*>(stream), frames);
}

SDL_AudioDeviceID OpenDevice(AudioOutput* output, int allowed, SDL_AudioSpec* have)
{
    SDL_AudioSpec want{};
    want.freq = kFrequency;
    want.format = AUDIO_F32SYS;
    want.channels = kChannels;
    want.samples = kBlockFrames;
    want.callback = Callback;
    want.userdata = output;
    return SDL_OpenAudioDevice(nullptr, 0, &want, have, allowed);
}

}  // namespace

AudioOutput* AudioOutput_Open(AudioOutputPull pull, void* user, bool (*acceptChannels)(int channels),
                              AudioOutputFormat* opened)
{
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        return nullptr;
    }
    auto* output = new AudioOutput{0, 0, pull, user};
    SDL_AudioSpec have{};
    output->id = OpenDevice(output, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE, &have);
    if (output->id != 0 && !acceptChannels(have.channels)) {
        SDL_CloseAudioDevice(output->id);
        output->id = OpenDevice(output, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE, &have);
    }
    if (output->id == 0) {
        delete output;
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    output->channels = have.channels;
    opened->frequency = have.freq;
    opened->channels = have.channels;
    return output;
}

void AudioOutput_Start(AudioOutput* output)
{
    SDL_PauseAudioDevice(output->id, 0);
}

void AudioOutput_Stop(AudioOutput* output)
{
    SDL_PauseAudioDevice(output->id, 1);
}

void AudioOutput_Close(AudioOutput* output)
{
    SDL_CloseAudioDevice(output->id);
    delete output;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}
