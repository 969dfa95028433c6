// Skeletal sprites, workload "walkers": one skeleton of 12 bones, 10 region slots on one atlas
// page and one mesh slot of 24 triangles (44 triangles in all), with a 1 s looping walk keying
// every bone's rotation and position on bezier curves and a second animation mixed in over 0.2 s
// every 60 frames. N walkers spread over an 800 x 600 target are each advanced one frame, posed
// (`UpdatePose`) and drawn (`DrawSkeleton`) every frame. The baseline in the same program draws
// N x 22 one-frame 16 x 16 bitmap sprites through `CSprite::Draw` (the same 44 triangles a
// walker) at the same places. On OpenGL under SDL's offscreen driver it prints ms per frame, wall
// and main-thread CPU, for both and their ratios; on the recording device the pose and the draw
// in microseconds per walker.
#include "bench_device.h"
#include "frame_cost.h"

#include "gfx/batch/render_target_clear.h"
#include "gfx/textures/textured_quads.h"
#include "sprites/skeleton_kit/kit_skeleton.h"
#include "sprites/skeletons/skeleton_instance.h"
#include "sprites/skeletons/skeleton_scramble.h"
#include "sprites/skeletons/skeleton_sprite.h"
#include "sprites/table/sprite.h"
#include "sprites/table/sprite_table.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr uint32_t TargetSize = 800;
constexpr float Width = 800, Height = 600;
constexpr int Frames = 60;
constexpr int SwitchEvery = 60;
constexpr int Limbs = 5;

std::string Number(double value) { return std::to_string(value); }

// A key list of three bezier keys over the second: the setup, `swing`, the setup again.
std::string Keys(const char* field, double swing)
{
    const std::string curve = R"(, "curve": [0.25, 0, 0.75, 1])";
    if (std::string(field) == "value") {
        return "[{\"time\": 0, \"value\": 0" + curve + "}, {\"time\": 0.5, \"value\": " + Number(swing) + curve +
               "}, {\"time\": 1, \"value\": 0}]";
    }
    return "[{\"time\": 0, \"x\": 0, \"y\": 0" + curve + "}, {\"time\": 0.5, \"x\": " + Number(swing) + ", \"y\": " +
           Number(-swing) + curve + "}, {\"time\": 1, \"x\": 0, \"y\": 0}]";
}

// Root, hip, and five limbs of two bones; a region slot on each limb bone and a 5 x 4 point mesh
// grid (24 triangles) on the root.
std::string WalkerJson()
{
    std::vector<std::string> bones = {"root", "hip"};
    std::string json = R"({"bones": [{"name": "root"}, {"name": "hip", "parent": "root", "length": 10})";
    for (int k = 0; k < Limbs; ++k) {
        const std::string upper = "upper" + std::to_string(k), lower = "lower" + std::to_string(k);
        json += ", {\"name\": \"" + upper + "\", \"parent\": \"hip\", \"length\": 12, \"rotation\": " + Number(72 * k) + "}";
        json += ", {\"name\": \"" + lower + "\", \"parent\": \"" + upper + "\", \"x\": 12, \"length\": 10}";
        bones.push_back(upper);
        bones.push_back(lower);
    }
    json += R"(], "slots": [{"name": "body", "bone": "root", "attachment": "mesh"})";
    std::string attachments = R"("body": {"mesh": {"type": "mesh", "path": "mesh", "uvs": [)";
    std::string vertices, triangles;
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 5; ++column) {
            attachments += std::string(row + column > 0 ? ", " : "") + Number(column / 4.0) + ", " + Number(row / 3.0);
            vertices += std::string(row + column > 0 ? ", " : "") + Number(column * 4 - 8) + ", " + Number(row * 4 - 6);
        }
    }
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 4; ++column) {
            const int a = row * 5 + column, b = a + 1, c = a + 5, d = a + 6;
            triangles += std::string(row + column > 0 ? ", " : "") + std::to_string(a) + "," + std::to_string(b) + "," +
                         std::to_string(d) + ", " + std::to_string(d) + "," + std::to_string(c) + "," + std::to_string(a);
        }
    }
    attachments += "], \"triangles\": [" + triangles + "], \"vertices\": [" + vertices + "], \"hull\": 14}}";
    for (size_t i = 2; i < bones.size(); ++i) {
        const std::string region = "r" + std::to_string(i - 2);
        json += ", {\"name\": \"" + bones[i] + "\", \"bone\": \"" + bones[i] + "\", \"attachment\": \"" + region + "\"}";
        attachments += ", \"" + bones[i] + "\": {\"" + region + "\": {\"x\": 6, \"width\": 10, \"height\": 6}}";
    }
    json += "], \"skins\": [{\"name\": \"default\", \"attachments\": {" + attachments + "}}], \"animations\": {\"walk\": {\"bones\": {";
    for (size_t i = 0; i < bones.size(); ++i) {
        json += std::string(i > 0 ? ", " : "") + "\"" + bones[i] + "\": {\"rotate\": " + Keys("value", 20 + double(i)) +
                ", \"translate\": " + Keys("x", 2) + "}";
    }
    json += "}}, \"wave\": {\"bones\": {";
    for (int k = 0; k < Limbs; ++k) {
        json += std::string(k > 0 ? ", " : "") + "\"upper" + std::to_string(k) +
                "\": {\"rotate\": [{\"time\": 0, \"value\": 0}, {\"time\": 0.5, \"value\": 45}]}";
    }
    return json + "}}}}";
}

// One 64 x 32 page: ten 8 x 8 regions in the top row and the next, the mesh's below.
std::string WalkerAtlas()
{
    std::string atlas = "walker.png\nsize: 64,32\nfilter: linear\npma: false\n";
    for (int i = 0; i < 10; ++i)
        atlas += "r" + std::to_string(i) + "\n  bounds: " + std::to_string(8 * (i % 8)) + "," + std::to_string(8 * (i / 8)) + ",8,8\n";
    return atlas + "mesh\n  bounds: 16,16,32,16\n";
}

struct Walkers {
    explicit Walkers(int64_t n)
    {
        const std::vector<uint32_t> texels(64 * 32, 0xFF3080E0u);
        texture = GR_Texture_CreateFromData(64, 32, reinterpret_cast<const uint8_t*>(texels.data()), uint32_t(texels.size() * 4));
        entry = TexturePageEntry{0, 0, 64, 32, 0, 0, 64, 32, 64, 32, int16_t(texture)};
        const std::string json = WalkerJson(), atlas = WalkerAtlas();
        std::string texts = json + atlas;
        Skeleton_ScrambleText(reinterpret_cast<uint8_t*>(texts.data()), json.size());
        Skeleton_ScrambleText(reinterpret_cast<uint8_t*>(texts.data() + json.size()), atlas.size());
        record = std::make_unique<CSkeletonSprite>();
        if (!record->InitFromDataPages(reinterpret_cast<const uint8_t*>(texts.data()), uint32_t(json.size()),
                uint32_t(atlas.size()), {SkeletonPageRecord{64, 32, 0, &entry}}))
            return;
        skel::Bone_SetYDown(true);
        for (int64_t k = 0; k < n; ++k) {
            auto walker = std::make_unique<CSkeletonInstance>(record.get());
            walker->SetMix("walk", "wave", 0.2f);
            walker->SetMix("wave", "walk", 0.2f);
            walker->SetAnimation("walk", true, nullptr);
            walkers.push_back(std::move(walker));
            places.push_back({20 + float(k * 37 % 760), 20 + float(k * 53 % 560)});
        }
        const std::vector<uint32_t> square(16 * 16, 0xFFE08030u);
        bitmap.width = bitmap.height = 16;
        bitmap.frameCount = bitmap.textureCount = 1;
        bitmap.textureIds = new int32_t[1]{GR_Texture_CreateFromData(16, 16, reinterpret_cast<const uint8_t*>(square.data()), 16 * 16 * 4)};
        bitmap.ComputeRadius();
    }

    bool Ready() const { return record->IsValid(); }

    // Every walker one frame further, switching animations every 60 frames.
    void Pose()
    {
        ++frame;
        const bool change = frame % SwitchEvery == 0;
        for (size_t k = 0; k < walkers.size(); ++k) {
            if (change) walkers[k]->SetAnimation((frame / SwitchEvery) % 2 ? "wave" : "walk", true, nullptr);
            walkers[k]->UpdatePose(float(frame), places[k].x, places[k].y, 1, 1, 0, nullptr, nullptr);
        }
    }

    void Draw()
    {
        for (const auto& walker : walkers) record->DrawSkeleton(*walker->skeleton, 0xFFFFFF, 1);
    }

    // 22 sprites (44 triangles) a walker about its place.
    void DrawBaseline()
    {
        for (const Place& place : places) {
            for (int i = 0; i < 22; ++i) bitmap.Draw(0, place.x - 20 + float(i % 6) * 8, place.y - 16 + float(i / 6) * 8, 1, 1, 0, 0xFFFFFF, 1);
        }
    }

    struct Place {
        float x, y;
    };
    int32_t texture = -1;
    TexturePageEntry entry{};
    std::unique_ptr<CSkeletonSprite> record;
    std::vector<std::unique_ptr<CSkeletonInstance>> walkers;
    std::vector<Place> places;
    CSprite bitmap;
    int64_t frame = 0;
};


// Range 0: N. The two loops draw alternate frames, so a change in the machine's load falls on both.
void BM_WalkersAgainstSprites_OpenGL(benchmark::State& state)
{
    BenchDevice device(true, TargetSize);
    if (!device.Ready()) return state.SkipWithError("no OpenGL device");
    Walkers walkers(state.range(0));
    if (!walkers.Ready()) return state.SkipWithError("the walker did not load");
    FramePairs pairs;
    for (auto _ : state) {
        for (int i = 0; i < Frames; ++i) {
            pairs.Draw(
                [&] {
                    return TimedFrame(device, [&] {
                        walkers.Pose();
                        walkers.Draw();
                    });
                },
                [&] { return TimedFrame(device, [&] { walkers.DrawBaseline(); }); });
        }
    }
    pairs.Report(state, "walkers", "sprites");
}
BENCHMARK(BM_WalkersAgainstSprites_OpenGL)->Arg(50)->Arg(200)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(3);

// The runner's own work: the recording device draws nothing.
void BM_WalkerPoseAndDraw_Recording(benchmark::State& state)
{
    BenchDevice device(false, TargetSize);
    if (!device.Ready()) return state.SkipWithError("no recording device");
    Walkers walkers(state.range(0));
    if (!walkers.Ready()) return state.SkipWithError("the walker did not load");
    double poseSeconds = 0, drawSeconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        walkers.Pose();
        const auto posed = std::chrono::steady_clock::now();
        walkers.Draw();
        VertexBuilder_Flush();
        drawSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - posed).count();
        poseSeconds += std::chrono::duration<double>(posed - start).count();
        VertexBuilder_EndFrame();
    }
    const double count = double(state.iterations()) * double(state.range(0));
    state.counters["pose_us_per_walker"] = poseSeconds * 1e6 / count;
    state.counters["draw_us_per_walker"] = drawSeconds * 1e6 / count;
}
BENCHMARK(BM_WalkerPoseAndDraw_Recording)->Arg(200)->Unit(benchmark::kMillisecond);

}  // namespace
