// The bus graph the mixer adds sources into. Until effects and script buses exist it is one main
// bus: the mixer adds every source into its buffer and the bus adds that into the output block.
// Guarded by the "Audio Mixer Mutex", which the mixer takes before the context lock.
#pragma once

#include <vector>

namespace zorove_al {

// A block of interleaved float samples; its storage is reused from block to block and only grows.
struct AudioBuffer {
    std::vector<float> samples;
    int columns = 0;  // channels
    int rows = 0;     // frames

    // Sizes the block to columns × rows and zeroes it.
    void Prepare(int channels, int frames);
    float* Data() { return samples.data(); }
};

struct AudioBus {
    AudioBuffer buffer;

    AudioBuffer& GetBuffer() { return buffer; }
};

class AudioBusManager {
public:
    // Made at audio start-up with its main bus, and destroyed at shutdown; both under the mutex.
    static void Create();
    static void Destroy();

    static AudioBus* GetMainBus();
    static void Lock();
    static void Unlock();
    static void PrepareBuffers(int sourceChannels, int outputChannels, int frames);
    static AudioBuffer& GetScratchBuffer();
    // Adds the main bus's block into out (channels × frames floats).
    static void MixBuses(float* out, int channels, int frames);
};

}  // namespace zorove_al
