// Audio buses: the blocks the mixer adds sources into, and the script objects scripts route
// emitters with. There is one main bus while audio runs; scripts make more, each fed by the
// emitters routed to it and summed into the main bus, which is summed into the output block. A
// bus runs its eight effect slots, then its gain stage, which glides to its target frame by
// frame; a bypassed bus passes its input on unchanged. The "Audio Mixer Mutex" guards the bus graph and the whole mix of a block; the mixer
// takes it before the context lock. Bypass and gain targets are written by scripts without it.
#pragma once

#include "audio/layer/audio_effect.h"
#include "core/objects/kw_object_base.h"

#include <atomic>
#include <vector>

struct CEmitter;

namespace zorove_al {

constexpr int32_t ObjectKind_AudioBus = 24;

// A block of interleaved float samples; its storage is reused from block to block and only grows.
struct AudioBuffer {
    std::vector<float> samples;
    int columns = 0;  // channels
    int rows = 0;     // frames

    // Sizes the block to columns × rows and zeroes it.
    void Prepare(int channels, int frames);
    float* Data() { return samples.data(); }
};

// A slot of a bus's effect chain: the effect struct placed there and the DSP instance it made
// for the slot (the struct owns it). Both null when empty.
struct AudioBusSlot {
    AudioEffect* dsp = nullptr;
    KWObjectBase* effect = nullptr;
};

constexpr int kBusSlots = 8;

class AudioBus : public KWObjectBase {
public:
    AudioBus();
    // Keeps the effect structs in its slots alive.
    bool Mark(uint32_t* bitmap, int32_t bitCount) override;
    // The bus leaves the graph first: from the main thread at once, from the collector's thread
    // through the main thread's next audio tick.
    void Free(bool keepMap) override;
    void FreeOnThread(bool keepMap, DeferralList* list) override;

    AudioBuffer& GetBuffer() { return buffer; }

    std::atomic<bool> bypass{false};
    GainEffect gainStage;
    AudioBusSlot slots[kBusSlots];
    AudioBuffer buffer;
    std::vector<CEmitter*> emitters;  // not owned
};

class AudioBusManager {
public:
    // Made at audio start-up with its main bus, a collector root; destroyed at shutdown.
    static void Create();
    static void Destroy();
    static bool Exists();

    // A new bus for scripts, held only by their references; null without a manager.
    static AudioBus* CreateBus();
    static AudioBus* GetMainBus();
    // Routes an emitter to a bus (a null bus: the main bus), moving it between emitter lists.
    static void AttachEmitter(CEmitter* emitter, AudioBus* bus);
    static void AttachEmitterToMain(CEmitter* emitter);
    // An emitter that is deleted leaves its bus's list.
    static void ForgetEmitter(CEmitter* emitter);
    // Main thread, for a bus being freed: its emitters and the sources naming it go to the main
    // bus, and the graph forgets it.
    static void RemoveBus(AudioBus* bus);
    // Main thread, each audio tick: removes and deletes the buses the collector's thread freed.
    static void RetireFreedBuses();
    // Empties every slot of every bus that holds the effect struct, which is going.
    static void DetachEffectStruct(const KWObjectBase* effect);
    // Whether the bus is a live bus of the graph.
    static bool Contains(const AudioBus* bus);

    static void Lock();
    static void Unlock();
    static void PrepareBuffers(int sourceChannels, int outputChannels, int frames);
    static AudioBuffer& GetScratchBuffer();
    // Runs every bus's effect chain and gain stage, sums the script buses into the main bus and
    // the main bus into out (channels × frames floats).
    static void MixBuses(float* out, int channels, int frames);
};

// Makes a bus a script object of its class ("bypass", "gain", "effects"); the engine fills it in.
void AudioBus_InitScriptClass(AudioBus* bus);

}  // namespace zorove_al
