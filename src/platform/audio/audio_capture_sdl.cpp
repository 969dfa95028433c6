/*
 * Records mono signed 16-bit sound through SDL and hands each block to the caller's push function
 * on SDL's audio thread. An open capture holds a reference on SDL's audio subsystem that closing
 * gives back, while listing the names holds one just for the length of the call.
 */
#include "platform/audio/audio_capture.h"

#include <SDL2/SDL.h>

struct AudioCapture {
    SDL_AudioDeviceID id = 0;
    AudioCapturePush push = nullptr;
    void* user = nullptr;
};

namespace {

constexpr int kBlockSamples = 512;

void CaptureCallback(void* userdata, Uint8* stream, int length)
{
    auto* capture = static_cast<AudioCapture*>(userdata);
    // SDL gives the length in bytes and a mono sample takes two, so 1024 bytes arrive as 512
    // samples.
    capture->push(capture->user, reinterpret_cast<const int16_t*>(stream), length / 2);
}

}  // namespace

std::vector<std::string> AudioCapture_DeviceNames()
{
    std::vector<std::string> names;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        return names;
    }
    const int count = SDL_GetNumAudioDevices(1);
    for (int i = 0; i < count; ++i) {
        if (const char* name = SDL_GetAudioDeviceName(i, 1)) {
            names.emplace_back(name);
        }
    }
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return names;
}

AudioCapture* AudioCapture_Open(const char* name, int rate, AudioCapturePush push, void* user)
{
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        return nullptr;
    }
    auto* capture = new AudioCapture{0, push, user};
    SDL_AudioSpec want{};
    want.freq = rate;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = kBlockSamples;
    want.callback = CaptureCallback;
    want.userdata = capture;
    SDL_AudioSpec have{};
    // With no changes allowed, SDL converts to the wanted rate and format itself, so the callback
    // can count on 16-bit mono.
    capture->id = SDL_OpenAudioDevice(name, 1, &want, &have, 0);
    if (capture->id == 0) {
        delete capture;
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    // SDL opens devices paused, so no block arrives before this.
    SDL_PauseAudioDevice(capture->id, 0);
    return capture;
}

void AudioCapture_Close(AudioCapture* capture)
{
    SDL_CloseAudioDevice(capture->id);
    delete capture;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}
