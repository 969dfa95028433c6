#include "audio/layer/audio_bus.h"

#include "audio/engine/emitter.h"
#include "audio/layer/al.h"
#include "core/gc/garbage_collector.h"
#include "platform/system/critical_section.h"

#include <algorithm>

namespace zorove_al {

namespace {

// Exists before main and is never destroyed: the device thread may mix while the process ends.
constinit CriticalSection mixerMutex;

struct BusGraph {
    bool created = false;
    AudioBus* mainBus = nullptr;
    std::vector<AudioBus*> buses;  // script buses; null where one was freed
    AudioBuffer scratch;
    // Buses the collector's thread freed, waiting for the main thread to reroute and delete them.
    std::vector<AudioBus*> retired;
};

// Never destroyed: the audio threads (mixing, streaming, sync groups, group loads, capture) may
// still read it while the process exits.
auto& graph = *new BusGraph();

void AddInto(AudioBuffer& into, const AudioBuffer& from, int count)
{
    for (int i = 0; i < count; ++i) {
        into.samples[static_cast<size_t>(i)] += from.samples[static_cast<size_t>(i)];
    }
}

void Forget(std::vector<CEmitter*>& list, CEmitter* emitter)
{
    auto found = std::find(list.begin(), list.end(), emitter);
    if (found != list.end()) {
        list.erase(found);
    }
}

// Unlinks a bus from the graph; the caller holds the mutex.
void Unlink(AudioBus* bus)
{
    std::replace(graph.buses.begin(), graph.buses.end(), bus, static_cast<AudioBus*>(nullptr));
    if (bus == graph.mainBus) {
        GcRemoveRoot(bus);
        graph.mainBus = nullptr;
    }
}

// The effect chain in slot order, then the gain stage, in place.
void Process(AudioBus& bus, int channels, int frames)
{
    for (const AudioBusSlot& slot : bus.slots) {
        if (slot.dsp) {
            slot.dsp->Process(bus.buffer.Data(), channels, frames);
        }
    }
    bus.gainStage.Process(bus.buffer.Data(), channels, frames);
}

}  // namespace

void AudioBuffer::Prepare(int channels, int frames)
{
    columns = std::max(channels, 1);
    rows = std::max(frames, 1);
    const size_t count = static_cast<size_t>(columns) * static_cast<size_t>(rows);
    if (samples.size() < count) {
        samples.resize(count);
    }
    std::fill(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(count), 0.0f);
}

AudioBus::AudioBus()
{
    objectKind = ObjectKind_AudioBus;
    GcRegisterObject(this);
    AudioBus_InitScriptClass(this);
}

bool AudioBus::Mark(uint32_t* bitmap, int32_t bitCount)
{
    if (!KWObjectBase::Mark(bitmap, bitCount)) {
        return false;
    }
    CriticalSectionLock held(&mixerMutex);
    for (const AudioBusSlot& slot : slots) {
        GcQueueForMark(slot.effect, false);
    }
    return true;
}

void AudioBus::Free(bool keepMap)
{
    PrepareFree();
    FreeMembers(keepMap, nullptr);
    AudioBusManager::RemoveBus(this);
    delete this;
}

void AudioBus::FreeOnThread(bool keepMap, DeferralList* list)
{
    FreeMembers(keepMap, list);
    CriticalSectionLock held(&mixerMutex);
    if (!graph.created) {
        delete this;
        return;
    }
    // Emitters and sources are main-thread data: the bus stops being mixed now, and the main
    // thread sends its emitters and sources to the main bus before it goes.
    Unlink(this);
    graph.retired.push_back(this);
}

void AudioBusManager::Create()
{
    AudioBus* mainBus = new AudioBus;
    GcAddRoot(mainBus);
    CriticalSectionLock held(&mixerMutex);
    graph.created = true;
    graph.mainBus = mainBus;
}

void AudioBusManager::Destroy()
{
    RetireFreedBuses();
    CriticalSectionLock held(&mixerMutex);
    if (graph.mainBus) {
        GcRemoveRoot(graph.mainBus);
        // The collector frees the main bus later; no source may mix into it meanwhile.
        AL_ReplaceSourceBus(graph.mainBus, nullptr);
    }
    for (AudioBus* bus : graph.buses) {
        if (bus) {
            AL_ReplaceSourceBus(bus, nullptr);
        }
    }
    graph = BusGraph{};
}

bool AudioBusManager::Exists()
{
    CriticalSectionLock held(&mixerMutex);
    return graph.created;
}

AudioBus* AudioBusManager::CreateBus()
{
    if (!Exists()) {
        return nullptr;
    }
    auto* bus = new AudioBus;
    CriticalSectionLock held(&mixerMutex);
    auto free = std::find(graph.buses.begin(), graph.buses.end(), nullptr);
    if (free != graph.buses.end()) {
        *free = bus;
    } else {
        graph.buses.push_back(bus);
    }
    return bus;
}

AudioBus* AudioBusManager::GetMainBus()
{
    CriticalSectionLock held(&mixerMutex);
    return graph.mainBus;
}

bool AudioBusManager::Contains(const AudioBus* bus)
{
    CriticalSectionLock held(&mixerMutex);
    return bus && (bus == graph.mainBus || std::find(graph.buses.begin(), graph.buses.end(), bus) != graph.buses.end());
}

void AudioBusManager::AttachEmitter(CEmitter* emitter, AudioBus* bus)
{
    CriticalSectionLock held(&mixerMutex);
    if (!bus) {
        bus = graph.mainBus;
    }
    if (emitter->bus) {
        Forget(emitter->bus->emitters, emitter);
    }
    if (bus && std::find(bus->emitters.begin(), bus->emitters.end(), emitter) == bus->emitters.end()) {
        bus->emitters.push_back(emitter);
    }
    emitter->SetBus(bus);
}

void AudioBusManager::AttachEmitterToMain(CEmitter* emitter)
{
    AttachEmitter(emitter, nullptr);
}

void AudioBusManager::ForgetEmitter(CEmitter* emitter)
{
    CriticalSectionLock held(&mixerMutex);
    if (emitter->bus) {
        Forget(emitter->bus->emitters, emitter);
    }
}

void AudioBusManager::RemoveBus(AudioBus* bus)
{
    CriticalSectionLock held(&mixerMutex);
    if (!graph.created) {
        return;
    }
    const bool wasMain = bus == graph.mainBus;
    Unlink(bus);
    // The main bus leaves its emitters without a bus; a script bus hands them to the main bus.
    AudioBus* heir = wasMain ? nullptr : graph.mainBus;
    for (CEmitter* emitter : bus->emitters) {
        emitter->SetBus(heir);
    }
    bus->emitters.clear();
    AL_ReplaceSourceBus(bus, heir);
}

void AudioBusManager::RetireFreedBuses()
{
    std::vector<AudioBus*> retired;
    {
        CriticalSectionLock held(&mixerMutex);
        retired.swap(graph.retired);
    }
    for (AudioBus* bus : retired) {
        RemoveBus(bus);
        delete bus;
    }
}

void AudioBusManager::DetachEffectStruct(const KWObjectBase* effect)
{
    CriticalSectionLock held(&mixerMutex);
    auto empty = [effect](AudioBus* bus) {
        for (AudioBusSlot& slot : bus->slots) {
            if (slot.effect == effect) {
                slot = AudioBusSlot{};
            }
        }
    };
    if (graph.mainBus) {
        empty(graph.mainBus);
    }
    for (AudioBus* bus : graph.buses) {
        if (bus) {
            empty(bus);
        }
    }
}

void AudioBusManager::Lock()
{
    CriticalSectionEnter(&mixerMutex);
}

void AudioBusManager::Unlock()
{
    CriticalSectionLeave(&mixerMutex);
}

void AudioBusManager::PrepareBuffers(int sourceChannels, int outputChannels, int frames)
{
    graph.scratch.Prepare(sourceChannels, frames);
    if (graph.mainBus) {
        graph.mainBus->buffer.Prepare(outputChannels, frames);
    }
    for (AudioBus* bus : graph.buses) {
        if (bus) {
            bus->buffer.Prepare(outputChannels, frames);
        }
    }
}

AudioBuffer& AudioBusManager::GetScratchBuffer()
{
    return graph.scratch;
}

void AudioBusManager::MixBuses(float* out, int channels, int frames)
{
    AudioBus* mainBus = graph.mainBus;
    const int count = channels * frames;
    for (AudioBus* bus : graph.buses) {
        if (!bus) {
            continue;
        }
        // A bus without emitters skips its processing, but its input still reaches the main bus.
        if (!bus->bypass.load(std::memory_order_relaxed) && !bus->emitters.empty()) {
            Process(*bus, channels, frames);
        }
        AddInto(mainBus->buffer, bus->buffer, count);
    }
    if (!mainBus->bypass.load(std::memory_order_relaxed)) {
        Process(*mainBus, channels, frames);
    }
    for (int i = 0; i < count; ++i) {
        out[i] += mainBus->buffer.samples[static_cast<size_t>(i)];
    }
}

}  // namespace zorove_al
