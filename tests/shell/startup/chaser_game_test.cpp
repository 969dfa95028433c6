// A game of our builder whose chaser plans round a wall every step, as the game's enemy does: a
// grid over the room with the wall's cells forbidden, mp_grid_path into the data file's path from
// its own position to the target, then path_start on it; its draw event shows the grid at alpha
// 0.3 and the plan over it in white. Run by the real runner on a clock that moves only when the
// runner sleeps, the printed positions never enter the wall's cells and end at the target, and a
// captured frame shows the wall's cells red, the free cells green and the plan's line.
#include "datafile/bytecode_assembler.h"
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
#include "shell/startup/game_code_text.h"
#include "shell/startup/probe_file.h"
#include "shell/startup/runner_child_test.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace {

constexpr int32_t ChaserCapturedFrame = 40;
constexpr int32_t ChaserLastFrame = 200;

// Pushes the numbers as arguments, the last first.
std::string Arguments(std::initializer_list<int> numbers)
{
    std::string text;
    for (auto it = std::rbegin(numbers); it != std::rend(numbers); ++it) text += "push.i " + std::to_string(*it) + "\nconv.i.v\n";
    return text;
}

const std::string kFalse = "push.i 0\nconv.i.b\nconv.b.v\n";

// The wall covers columns 18 to 20 and rows 6 to 18 of 16-unit cells: x 288..336, y 96..304.
const std::string kChaserCreateEvent =
    Arguments({0, 0, 40, 30, 16, 16}) + "call.i mp_grid_create 6\npop.v.v self.grid\n" + Arguments({300, 100, 330, 300}) +
    "push.v self.grid\n" + CallAndDrop("mp_grid_add_rectangle", 5);

// if (mp_grid_path(grid, 0, x, y, 500, 200, false)) path_start(0, 4, 0, false); then the position.
const std::string kChaserStepEvent =
    kFalse + Arguments({200}) + "push.i 500\nconv.i.v\npush.v builtin.y\npush.v builtin.x\npush.i 0\nconv.i.v\n"
    "push.v self.grid\ncall.i mp_grid_path 7\nconv.v.b\nbf planned\n" + kFalse + Arguments({0, 4, 0}) + CallAndDrop("path_start", 4) + "planned:\n"
    "push.v builtin.y\npush.v builtin.x\npush.s \"at {0},{1};\"\nconv.s.v\ncall.i string 3\ncall.i $PRINT 1\npopz.v\n";

const std::string kChaserDrawEvent =
    "push.d 0.3\nconv.d.v\n" + CallAndDrop("draw_set_alpha", 1) + "push.v self.grid\n" + CallAndDrop("mp_grid_draw", 1) +
    Arguments({1}) + CallAndDrop("draw_set_alpha", 1) + Arguments({0xFFFFFF}) + CallAndDrop("draw_set_colour", 1) + kFalse +
    "push.v builtin.y\npush.v builtin.x\npush.i 0\nconv.i.v\n" + CallAndDrop("draw_path", 4);

// The application surface's pixel colours at a few places, and its count of white pixels.
void CaptureChaser()
{
    const int32_t width = GR_Surface_GetWidth(ApplicationSurfaceId), height = GR_Surface_GetHeight(ApplicationSurfaceId);
    D3DTexture* native = GR_Texture_GetNative(GR_Surface_GetTexture(ApplicationSurfaceId));
    uint32_t* pixels = native != nullptr ? GR_Texture_ReadPixels(native, 0, 0, width, height) : nullptr;
    std::ofstream lines(ProbeFile());
    if (pixels == nullptr || width < 640 || height < 480) return;
    auto at = [&](int32_t x, int32_t y) { return pixels[size_t(y) * size_t(width) + size_t(x)]; };
    lines << "wall=" << at(312, 200) << "\nfree=" << at(40, 40) << "\n";
    int64_t white = 0;
    for (int32_t i = 0; i < width * height; ++i) white += (pixels[i] & 0xFFFFFF) == 0xFFFFFF;
    lines << "white=" << white << "\n";
    MemoryManager_Free(pixels);
}

void ChaserFrame()
{
    static int32_t frame = 0;
    if (frame == 0) FakeFrameClock::Install();
    MainLoopPass();
    ++frame;
    if (frame == ChaserCapturedFrame) CaptureChaser();
    if (frame < ChaserLastFrame) return;
    PostQuitToMainWindow();
    PumpMessages();
}

uint32_t ChannelOf(int64_t pixel, int shift) { return uint32_t(pixel >> shift & 0xFF); }

class ChaserGameTest : public RunnerChildTest {
protected:
    ChaserGameTest() : RunnerChildTest("ZOROVE_CHASER_GAME_TEST_FOLDER") {}
};

}  // namespace

TEST_F(ChaserGameTest, TheChaserWalksRoundTheWallToItsTarget)
{
    datafile::Game game = datafile::MinimalGame();
    game.rooms[0]->instances[0].x = 100;
    game.rooms[0]->instances[0].y = 200;
    game.paths = {datafile::Path{.name = "pth_chase"}};
    for (const auto& [type, name, text] : {std::tuple{0, "create_event", &kChaserCreateEvent}, std::tuple{3, "step_event", &kChaserStepEvent},
             std::tuple{8, "draw_event", &kChaserDrawEvent}}) {
        const uint32_t code = datafile::AddAssembledCode(game, name, *text);
        game.objects[0]->events.push_back({.type = type, .subtype = 0, .codeIndex = code});
    }
    WriteImageFile(folder / "game.win", datafile::WriteDataFile(game));
    ProbeFile() = folder / "probe.txt";
    RunnerPhases phases = StartupPhases;
    phases.runFrame = ChaserFrame;
    EXPECT_EXIT(RunRunner({"-game", (folder / "game.win").string()}, phases), testing::ExitedWithCode(0), "");

    const std::string debug = Read("debug.txt");
    std::istringstream lines(debug);
    float x = 0, y = 0;
    int positions = 0;
    for (std::string line; std::getline(lines, line, ';');) {
        const size_t at = line.find("at ");
        if (at == std::string::npos || std::sscanf(line.c_str() + at, "at %f,%f", &x, &y) != 2) continue;
        ++positions;
        EXPECT_FALSE(x >= 288 && x < 336 && y >= 96 && y < 304) << "inside the wall at " << x << "," << y;
    }
    EXPECT_GT(positions, 100) << debug;
    // The plan starts from the position truncated to whole units, so the chaser rests within one
    // unit of the target once start and goal coincide.
    EXPECT_NEAR(x, 500, 1) << debug;
    EXPECT_NEAR(y, 200, 1) << debug;

    std::map<std::string, int64_t> probe = ReadProbeValues();
    ASSERT_TRUE(probe.contains("white")) << Read("output.txt");
    EXPECT_GT(ChannelOf(probe["wall"], 0), 60u) << "red at 0.3 over black";
    EXPECT_LT(ChannelOf(probe["wall"], 8), 10u);
    EXPECT_GT(ChannelOf(probe["free"], 8), 25u) << "green at 0.3 over black";
    EXPECT_LT(ChannelOf(probe["free"], 0), 10u);
    EXPECT_GT(probe["white"], 20) << "the plan's line";
}
