// One room pass of sequence elements against a plain loop doing the same work: 1,000 elements,
// each playing one looping 120-frame sequence at 60 frames per second with 10 graphic tracks, each
// track with "position" (2 channels), "scale" (2) and "rotation" (1) sub-tracks of 4 linear keys.
// The plain loop finds each channel's key pair by bisection, interpolates, builds the same local
// matrix and multiplies it by the element's transform. "ns_per_element" is ours; "of_plain_loop"
// is ours over plain from paired rounds (the goal: at most 3, and one pass under 2 ms). Node
// matrices are written out rather than multiplied from four, which more than halved the time. "draw_calls_per_frame" counts what one
// drawn frame of the room asks of the recording device: each drawn track sets the world matrix,
// which flushes the batch, so about one call per track.
#include "bench_device.h"

#include "sequences/model/eval_node.h"
#include "sequences/model/sequence_tracks.h"
#include "sequences/playback/sequence_draw.h"
#include "sequences/playback/sequence_events.h"
#include "sequences/playback/sequence_manager.h"
#include "shell/frame/game_speed_timer.h"
#include "sprites/table/sprite.h"
#include "sprites/table/sprite_table.h"
#include "support/paired_counters.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {


constexpr int32_t kElements = 1000;
constexpr int32_t kTracks = 10;
constexpr float kFrames[4] = {0, 40, 80, 119};
constexpr int32_t kParameters[3] = {14, 15, 8};
constexpr int32_t kChannels[3] = {2, 2, 1};

float KeyValue(int32_t parameter, int32_t channel, int32_t key) { return float(parameter * 10 + channel + key * 3); }

CSequenceBaseTrack* ParameterTrack(int32_t parameter, int32_t channels)
{
    auto* track = static_cast<CSequenceParameterTrack*>(Track_Create(TrackType_Real));
    track->subType = parameter;
    track->interpolation = 1;
    for (int32_t k = 0; k < 4; ++k) {
        KeyChannelMap map{};
        map.Init(2);
        for (int32_t c = 0; c < channels; ++c) {
            auto* key = new CRealTrackKey;
            key->channel = c;
            key->value = KeyValue(parameter, c, k);
            map.Insert(c, key);
        }
        track->GetKeyframeStore()->AddKeyframe(kFrames[k], 1, false, false, map);
    }
    return track;
}

CSequence* BuildSequence()
{
    auto* sequence = new CSequence;
    sequence->length = 120;
    sequence->loopMode = 1;
    sequence->playbackSpeed = 60;
    for (int32_t t = 0; t < kTracks; ++t) {
        CSequenceBaseTrack* graphic = Track_Create(TrackType_Graphic);
        KeyChannelMap map{};
        map.Init(1);
        auto* key = new CGraphicTrackKey;
        key->channel = 0;
        key->spriteIndex = 0;
        map.Insert(0, key);
        graphic->GetKeyframeStore()->AddKeyframe(0, 120, false, false, map);
        for (int32_t p = 0; p < 3; ++p) {
            CSequenceBaseTrack* child = ParameterTrack(kParameters[p], kChannels[p]);
            child->parent = graphic;
            child->next = graphic->firstChild;
            graphic->firstChild = child;
        }
        graphic->next = sequence->firstTrack;
        sequence->firstTrack = graphic;
    }
    return sequence;
}

struct Room {
    std::vector<CSequence*> table;
    std::vector<SequenceElementView> views;
    std::vector<int32_t> dirty;

    Room()
    {
        GameSpeed.SetFPS(60);
        table.push_back(BuildSequence());
        table[0]->index = 0;
        Sequences = {table.data(), 1};
        views.resize(kElements);
        dirty.resize(kElements);
        for (int32_t i = 0; i < kElements; ++i) {
            CSequenceInstance* instance = CSequenceManager::CreateInstance();
            instance->sequenceIndex = 0;
            instance->headPosition = float(i % 120);
            views[size_t(i)].instanceId = instance->id;
            views[size_t(i)].x = float(i);
            views[size_t(i)].y = float(i % 50);
            views[size_t(i)].dirty = &dirty[size_t(i)];
        }
    }

    void Pass()
    {
        Sequence_ClearElementEvents();
        for (SequenceElementView& view : views) CSequenceManager::UpdateElement(view, false);
    }
};

// The same work without the sequence objects: keys in arrays, found by bisection.
struct PlainRoom {
    std::vector<float> heads = std::vector<float>(kElements);
    std::vector<Matrix> out = std::vector<Matrix>(size_t(kElements) * kTracks);

    PlainRoom()
    {
        for (int32_t i = 0; i < kElements; ++i) heads[size_t(i)] = float(i % 120);
    }

    static float Channel(int32_t parameter, int32_t channel, float head)
    {
        const float* end = kFrames + 4;
        const float* upper = std::upper_bound(kFrames, end, head);
        if (upper == kFrames) return KeyValue(parameter, channel, 0);
        if (upper == end) return KeyValue(parameter, channel, 3);
        const int32_t k = int32_t(upper - kFrames) - 1;
        const float t = (head - kFrames[k]) / (kFrames[k + 1] - kFrames[k]);
        const float a = KeyValue(parameter, channel, k), b = KeyValue(parameter, channel, k + 1);
        return a + (b - a) * t;
    }

    void Pass()
    {
        for (int32_t i = 0; i < kElements; ++i) {
            float& head = heads[size_t(i)];
            head += 1;
            if (head >= 120) head -= 120;
            Matrix element;
            Matrix_SetIdentity(&element);
            element.m[12] = float(i);
            element.m[13] = float(i % 50);
            for (int32_t t = 0; t < kTracks; ++t) {
                Matrix scale, rotate, local, first;
                Matrix_SetIdentity(&scale);
                scale.m[0] = Channel(15, 0, head);
                scale.m[5] = Channel(15, 1, head);
                Matrix_BuildRotationZ(&rotate, Channel(8, 0, head));
                Matrix_Multiply(&first, &scale, &rotate);
                first.m[12] += Channel(14, 0, head);
                first.m[13] += Channel(14, 1, head);
                Matrix_Multiply(&local, &first, &element);
                out[size_t(i) * kTracks + size_t(t)] = local;
            }
        }
        benchmark::DoNotOptimize(out.data());
    }
};

// Sprite 0, which every graphic key shows: one white 4 x 4 frame.
void MakeSprite()
{
    const std::vector<uint32_t> pixels(16, 0xFFFFFFFFu);
    const int32_t index = Sprite_CreateEmpty();
    char name[] = "spr_white";
    Sprite_SetSlot(index, new CSprite(), name);
    CSprite* sprite = Sprite_GetByIndex(index);
    sprite->width = sprite->height = 4;
    sprite->frameCount = sprite->textureCount = 1;
    sprite->textureIds = new int32_t[1]{
        GR_Texture_CreateFromData(4, 4, reinterpret_cast<const uint8_t*>(pixels.data()), sizeof(uint32_t) * 16)};
    sprite->ComputeRadius();
}

int64_t DrawCallsOfOneFrame(Room& room)
{
    BenchDevice device(false, 64);
    MakeSprite();
    GpuRecording_ClearLog(GR_D3D_Device);
    for (SequenceElementView& view : room.views) SequenceDraw_Element(view);
    VertexBuilder_Flush();
    int64_t calls = 0;
    for (const std::string& line : GpuRecording_Log(GR_D3D_Device))
        if (line.rfind("Draw", 0) == 0) ++calls;
    Sprite_FreeAll();
    return calls;
}

void BM_SequenceEvaluation_1000x10(benchmark::State& state)
{
    static Room room;
    static PlainRoom plain;
    const PairedTimes times = PairedRoundsOf(state, Repeated([] { room.Pass(); }), Repeated([] { plain.Pass(); }));
    ReportSideTime(state, "ns_per_element", times.a, 1e9 / kElements);
    ReportSideTime(state, "ms_per_pass", times.a, 1e3);
    ReportSpread(state, "of_plain_loop", RatioSpread(times.a, times.b));
    static const int64_t drawCalls = DrawCallsOfOneFrame(room);
    state.counters["draw_calls_per_frame"] = double(drawCalls);
}
BENCHMARK(BM_SequenceEvaluation_1000x10)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_PlainKeyLoop_1000x10(benchmark::State& state)
{
    static PlainRoom plain;
    for (auto _ : state) plain.Pass();
}
BENCHMARK(BM_PlainKeyLoop_1000x10)->Unit(benchmark::kMillisecond);

}  // namespace
