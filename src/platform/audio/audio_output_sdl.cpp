/*
 * Plays float sound pulled from a caller's function, either by SDL's audio thread or, for a
 * hand-driven output, by AudioOutput_Advance on the caller's thread. The flag set in each output
 * at opening decides which path Start, Stop and Close take, so switching the mode later leaves an
 * open output as it was. SDL outputs hold a device and a reference on the audio subsystem; a
 * hand-driven one holds neither and is found through a file-wide pointer.
 */
#include "platform/audio/audio_output.h"

#include <SDL2/SDL.h>

struct AudioOutput {
    SDL_AudioDeviceID id = 0;
    int channels = 0;
    AudioOutputPull pull = nullptr;
    void* user = nullptr;
    bool handDriven = false;
    bool started = false;
};

namespace {

constexpr int kFrequency = 48000;
constexpr int kChannels = 2;
constexpr int kBlockFrames = 1024;
constexpr int kBytesPerSample = 4;

bool useHandDriven = false;
AudioOutput* handDriven = nullptr;  // the open hand-driven output, if any

void OutputCallback(void* userdata, Uint8* stream, int length)
{
    auto* output = static_cast<AudioOutput*>(userdata);
    // A stereo frame takes 8 bytes, so a block of 8192 bytes asks for 1024 frames.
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
    want.callback = OutputCallback;
    want.userdata = output;
    return SDL_OpenAudioDevice(nullptr, 0, &want, have, allowed);
}

}  // namespace

AudioOutput* AudioOutput_Open(AudioOutputPull pull, void* user, bool (*acceptChannels)(int channels),
                              AudioOutputFormat* opened)
{
    if (useHandDriven) {
        handDriven = new AudioOutput{0, kChannels, pull, user, true, false};
        opened->frequency = kFrequency;
        opened->channels = kChannels;
        return handDriven;
    }
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        return nullptr;
    }
    auto* output = new AudioOutput{0, 0, pull, user};
    SDL_AudioSpec have{};
    output->id = OpenDevice(output, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE, &have);
    if (output->id != 0 && !acceptChannels(have.channels)) {
        // The channel count is fixed once a device is open, so a refused one means closing and
        // opening again, this time without leave to change it.
        SDL_CloseAudioDevice(output->id);
        output->id = OpenDevice(output, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE, &have);
    }
    if (output->id == 0) {
        delete output;
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    // Must be set before Start, because the callback divides by it; SDL opens the device paused
    // and runs no callback until then.
    output->channels = have.channels;
    opened->frequency = have.freq;
    opened->channels = have.channels;
    return output;
}

void AudioOutput_Start(AudioOutput* output)
{
    if (output->handDriven) {
        output->started = true;
        return;
    }
    SDL_PauseAudioDevice(output->id, 0);
}

void AudioOutput_Stop(AudioOutput* output)
{
    if (output->handDriven) {
        output->started = false;
        return;
    }
    SDL_PauseAudioDevice(output->id, 1);
}

void AudioOutput_Close(AudioOutput* output)
{
    if (output->handDriven) {
        // Another hand-driven output may have been opened since, so the pointer is cleared only
        // while it still names this one.
        if (handDriven == output) handDriven = nullptr;
        delete output;
        return;
    }
    SDL_CloseAudioDevice(output->id);
    delete output;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void AudioOutput_UseHandDriven(bool on) { useHandDriven = on; }

void AudioOutput_Advance(int frames, std::vector<float>* played)
{
    if (handDriven == nullptr || !handDriven->started || frames <= 0) return;
    // The vector starts zeroed, so samples the pull leaves untouched come out as silence.
    std::vector<float> block(size_t(frames) * size_t(handDriven->channels));
    handDriven->pull(handDriven->user, block.data(), frames);
    if (played != nullptr) played->insert(played->end(), block.begin(), block.end());
}
