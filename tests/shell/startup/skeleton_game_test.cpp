// A game of our builder whose one instance shows the fixture skeleton from the data file, run by
// the real runner on a clock that moves only when the runner sleeps. The walk animation plays with
// image_index; its two keyed "step" events reach the instance as other event 59 with event_data,
// and other event 58 follows every pose. The printed count of events matches the keys the poses
// crossed, and a captured frame of the application surface shows the skeleton's slots in their
// colours about the instance.
#include "datafile/bytecode_assembler.h"
#include "datafile/png.h"
#include "datafile/skeleton_fixture.h"
#include "datafile/writer.h"

#include "shell/frame/fake_frame_clock.h"

#include "core/memory/memory_manager.h"
#include "core/runtime/message_pump.h"
#include "gfx/textures/render_target_stack.h"
#include "gfx/textures/surfaces.h"
#include "gfx/textures/texture_table.h"
#include "shell/startup/startup.h"
#include "shell/window/main_window.h"

#include "data_file_image.h"
#include "shell/startup/probe_file.h"
#include "shell/startup/runner_child_test.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int32_t SkeletonCapturedFrame = 20;
// Image index grows by half a frame a step (the sprite plays 30 frames a second, the room 60),
// so the last pose is at frame 40 of the 30-frame walk, clear of its keys at 7.5 and 22.5.
constexpr int32_t SkeletonLastFrame = 80;
constexpr int32_t InstanceX = 320, InstanceY = 240;

// Other event 59 prints "hit <image_index> <event_data's name>;", other event 58 "pose <image_index>;".
const std::string kHitEvent =
    "push.s \"name\"\nconv.s.v\npush.v builtin.event_data\ncall.i ds_map_find_value 2\npush.v builtin.image_index\n"
    "push.s \"hit {0} {1};\"\nconv.s.v\ncall.i string 3\ncall.i $PRINT 1\npopz.v\n";
const std::string kPoseEvent = "push.v builtin.image_index\npush.s \"pose {0};\"\nconv.s.v\ncall.i string 2\ncall.i $PRINT 1\npopz.v\n";

// Counts of the application surface's pixels that are mostly red, green and blue.
void CaptureSkeleton()
{
    const int32_t width = GR_Surface_GetWidth(ApplicationSurfaceId), height = GR_Surface_GetHeight(ApplicationSurfaceId);
    D3DTexture* native = GR_Texture_GetNative(GR_Surface_GetTexture(ApplicationSurfaceId));
    uint32_t* pixels = native != nullptr ? GR_Texture_ReadPixels(native, 0, 0, width, height) : nullptr;
    std::ofstream lines(ProbeFile());
    if (pixels == nullptr) return;
    int64_t counts[3] = {};
    for (int32_t i = 0; i < width * height; ++i) {
        for (int channel = 0; channel < 3; ++channel) {
            const uint32_t mine = pixels[i] >> (8 * channel) & 0xFF;
            const uint32_t others = (pixels[i] >> (8 * ((channel + 1) % 3)) & 0xFF) + (pixels[i] >> (8 * ((channel + 2) % 3)) & 0xFF);
            counts[channel] += mine > 120 && others < 40;
        }
    }
    lines << "red=" << counts[0] << "\ngreen=" << counts[1] << "\nblue=" << counts[2] << "\n";
    // The mesh hangs below and left of the root, on the root bone, which the walk never moves.
    lines << "mesh=" << pixels[size_t(InstanceY + 32) * size_t(width) + size_t(InstanceX - 32)] << "\n";
    MemoryManager_Free(pixels);
}

void SkeletonFrame()
{
    static int32_t frame = 0;
    if (frame == 0) FakeFrameClock::Install();
    MainLoopPass();
    ++frame;
    if (frame == SkeletonCapturedFrame) CaptureSkeleton();
    if (frame < SkeletonLastFrame) return;
    PostQuitToMainWindow();
    PumpMessages();
}

class SkeletonGameTest : public RunnerChildTest {
protected:
    SkeletonGameTest() : RunnerChildTest("ZOROVE_SKELETON_GAME_TEST_FOLDER") {}
};

}  // namespace

TEST_F(SkeletonGameTest, TheWalkPlaysItsEventsAndDrawsThePose)
{
    const datafile::SkeletonFixture arm = datafile::MakeSkeletonFixture();
    datafile::Game game = datafile::MinimalGame();
    game.texturePages = {datafile::TexturePageFromPixels(arm.pageWidth, arm.pageHeight, arm.pagePixels)};
    game.texturePageEntries = {{.sourceWidth = 64, .sourceHeight = 32, .targetWidth = 64, .targetHeight = 32, .boundingWidth = 64,
        .boundingHeight = 32}};
    game.sprites = {datafile::Sprite{.name = "spr_arm", .headerVersion = 2, .kind = 2, .frames = {0}, .skeletonJson = arm.json,
        .skeletonAtlas = arm.atlas, .skeletonPages = {{.width = 64, .height = 32}}}};
    game.objects[0]->sprite = 0;
    game.rooms[0]->instances[0].x = InstanceX;
    game.rooms[0]->instances[0].y = InstanceY;
    for (const auto& [subtype, name, text] : {std::tuple{59, "animation_event", &kHitEvent}, std::tuple{58, "animation_update", &kPoseEvent}}) {
        const uint32_t code = datafile::AddAssembledCode(game, name, *text);
        game.objects[0]->events.push_back({.type = 7, .subtype = subtype, .codeIndex = code});
    }
    WriteImageFile(folder / "game.win", datafile::WriteDataFile(game));
    ProbeFile() = folder / "probe.txt";
    RunnerPhases phases = StartupPhases;
    phases.runFrame = SkeletonFrame;
    EXPECT_EXIT(RunRunner({"-game", (folder / "game.win").string()}, phases), testing::ExitedWithCode(0), "");

    // Poses unwrapped across the loop; each event comes at the first pose at or past its key.
    const std::string debug = Read("debug.txt");
    std::istringstream lines(debug);
    const float keys[] = {7.5f, 22.5f};
    float loop = 0, previous = -1, last = -1;
    std::vector<float> hits;
    for (std::string line; std::getline(lines, line, ';');) {
        float index = 0;
        char name[16] = {};
        if (std::sscanf(line.c_str(), "pose %f", &index) == 1) {
            if (index < previous) loop += 30;
            previous = index;
            last = loop + index;
        } else if (std::sscanf(line.c_str(), "hit %f %15s", &index, name) == 2) {
            EXPECT_STREQ(name, "step") << "event_data's name";
            hits.push_back((index < previous ? loop + 30 : loop) + index);
        }
    }
    ASSERT_NEAR(last, 40, 0.01) << debug;
    std::vector<float> crossed;
    for (float start = 0; start < last; start += 30) {
        for (const float key : keys) {
            if (start + key < last) crossed.push_back(start + key);
        }
    }
    ASSERT_EQ(hits.size(), crossed.size()) << debug;
    for (size_t i = 0; i < hits.size(); ++i) {
        EXPECT_GE(hits[i], crossed[i] - 0.01f) << i;
        EXPECT_LE(hits[i], crossed[i] + 0.5f) << i;
    }

    std::map<std::string, int64_t> probe;
    std::ifstream probed(ProbeFile());
    for (std::string line; std::getline(probed, line);) {
        const size_t equals = line.find('=');
        if (equals != std::string::npos) probe[line.substr(0, equals)] = std::stoll(line.substr(equals + 1));
    }
    ASSERT_TRUE(probe.contains("mesh")) << Read("output.txt");
    // Each slot's 16 x 16 region shows, less what the others cover.
    EXPECT_GT(probe["red"], 100) << "the upper arm";
    EXPECT_GT(probe["blue"], 100) << "the lower arm";
    EXPECT_GT(probe["green"], 200) << "the mesh";
    EXPECT_EQ(probe["mesh"] & 0xFFFFFF, 0x00FF00) << std::hex << probe["mesh"];
}
