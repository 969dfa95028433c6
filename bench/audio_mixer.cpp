// The block mixer's cost: 128 looping 44.1 kHz 16-bit stereo voices mixed into 48 kHz float stereo
// blocks of 1024 frames on the test back-end, against 1 voice as the baseline, with steady gains
// and with every gain changing every block, and through the full bus graph: half the voices on a
// script bus holding a bit-crusher, all through the main bus's gain stage; and with streamed
// voices, whose Ogg Vorbis data is decoded block by block while the 128 voices mix, as the
// streaming threads do. "core_share" is the CPU time per second of audio as a share of one core;
// the goal for 128 voices is 0.02, and the streamed rows show the decoding's share beside it.
#include "audio/layer/al.h"
#include "audio/layer/audio_bus.h"
#include "audio/layer/audio_effect.h"
#include "audio/layer/mixer.h"
#include "audio/streaming/ogg_stream.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <ctime>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

using namespace zorove_al;

namespace {

constexpr int kBlockFrames = 1024;
constexpr int kSecondsOfAudio = 10;
constexpr int kBlocks = 48000 * kSecondsOfAudio / kBlockFrames;

// Half the sources go to a script bus with a bit-crusher in its first slot. The bus holds the
// emitter list the mix asks for; no emitter record is needed to route sources by hand.
AudioBus* CrushingBus(const std::vector<int>& sources, BitcrusherEffect* crusher)
{
    AudioBus* bus = AudioBusManager::CreateBus();
    bus->slots[0].dsp = crusher;
    bus->emitters.push_back(nullptr);
    for (size_t i = 0; i < sources.size(); i += 2) alSourceSetBus(sources[i], bus);
    return bus;
}

std::vector<uint8_t> OggTone()
{
    std::ifstream file(std::string(ZOROVE_OGG_FIXTURES) + "/long_220.ogg", std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// One streamed voice's decoder: each block takes the 16-bit samples a block of 44.1 kHz audio
// plays, starting over at the end of the data as a looping stream does.
class StreamedVoice {
public:
    explicit StreamedVoice(const std::vector<uint8_t>& data) : data_(data) { Open(); }
    ~StreamedVoice() { stream_.Close(); }
    StreamedVoice(const StreamedVoice&) = delete;
    StreamedVoice& operator=(const StreamedVoice&) = delete;

    void DecodeBlock(int frames)
    {
        const vorbis_info* info = stream_.Info();
        long wanted = static_cast<long>(frames) * 2 * (info ? info->channels : 1);
        while (wanted > 0) {
            int section = 0;
            const long got = ov_read(&stream_.file, pcm_, static_cast<int>(std::min<long>(wanted, sizeof pcm_)), &section);
            if (got <= 0) {
                stream_.Close();
                Open();
                continue;
            }
            wanted -= got;
        }
        benchmark::DoNotOptimize(pcm_);
    }

private:
    void Open() { stream_.OpenMemory(data_.data(), static_cast<int64_t>(data_.size())); }

    const std::vector<uint8_t>& data_;
    OggStream stream_;
    char pcm_[8192];
};

void MixTenSeconds(benchmark::State& state)
{
    const int voices = static_cast<int>(state.range(0));
    const bool changingGains = state.range(1) != 0;
    const bool busGraph = state.range(2) != 0;
    const int streamed = static_cast<int>(state.range(3));
    const std::vector<uint8_t> tone = streamed > 0 ? OggTone() : std::vector<uint8_t>{};
    if (streamed > 0 && tone.empty()) return state.SkipWithError("the build's Ogg tones are missing");
    std::vector<std::unique_ptr<StreamedVoice>> decoders;
    for (int i = 0; i < streamed; ++i) decoders.push_back(std::make_unique<StreamedVoice>(tone));
    ALCdevice_struct device;
    device.format = AL_FORMAT_STEREO_FLOAT32;
    ALC_InitPanning(&device);
    ALCcontext_struct* context = alcCreateContext(&device);
    alcMakeContextCurrent(context);
    AudioBusManager::Create();

    std::vector<int16_t> samples(2 * 44100);
    for (size_t i = 0; i < samples.size(); ++i) {
        samples[i] = static_cast<int16_t>(8000.0 * std::sin(0.01 * static_cast<double>(i)));
    }
    int buffer = 0;
    alGenBuffers(1, &buffer);
    alBufferData(buffer, AL_FORMAT_STEREO16, samples.data(), static_cast<int>(samples.size() * 2), 44100);
    std::vector<int> sources(static_cast<size_t>(voices));
    alGenSources(voices, sources.data());
    for (int source : sources) {
        alSourcei(source, AL_BUFFER, buffer);
        alSourcei(source, AL_LOOPING, 1);
        alSourcei(source, AL_SOURCE_RELATIVE, 1);
        alSourcePlay(source);
    }
    std::vector<float> out(2 * kBlockFrames);
    const float crusherParams[] = {0, 1, 20, 8, 0.8f};
    BitcrusherEffect crusher(crusherParams);
    AudioBus* bus = busGraph ? CrushingBus(sources, &crusher) : nullptr;

    const std::clock_t start = std::clock();
    for (auto _ : state) {
        for (int block = 0; block < kBlocks; ++block) {
            if (changingGains) {
                for (int source : sources) alSourcef(source, AL_GAIN, block % 2 == 0 ? 0.5f : 1.0f);
            }
            // A block of 1,024 frames at 48 kHz plays 941 frames of a 44.1 kHz stream.
            for (const auto& decoder : decoders) decoder->DecodeBlock(kBlockFrames * 44100 / 48000);
            ALC_MixBlock(&device, out.data(), kBlockFrames, true);
            ALC_AdvanceSources(&device, kBlockFrames);
        }
        benchmark::DoNotOptimize(out.data());
    }
    const double cpuSeconds = static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
    state.counters["core_share"] = cpuSeconds / (static_cast<double>(state.iterations()) * kSecondsOfAudio);

    if (bus) {
        bus->slots[0] = AudioBusSlot{};
        bus->emitters.clear();
    }
    AudioBusManager::Destroy();
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(context);
}

BENCHMARK(MixTenSeconds)
    ->ArgsProduct({{1, 128}, {0, 1}, {0}, {0}})
    ->Args({128, 0, 1, 0})
    ->Args({128, 0, 0, 4})
    ->Args({128, 0, 0, 16})
    ->ArgNames({"voices", "changing_gains", "bus_graph", "streamed"})
    ->Unit(benchmark::kMillisecond);

}  // namespace
