// A game of our builder plays a video through the real runner: its create event opens the clip
// beside the game, its draw event draws video_draw's surface, and its async event prints the
// video events it receives and ends the game on "video_end". The video's clock advances one
// picture per frame (no wall clock), and a captured frame shows one of the clip's colours.
// The create event opens the clip before the first frame, so the clock is handed in before the
// runner starts; the player's thread opens the clip at its own pace (a sanitizer slows it more
// than the main loop), so the first frame waits for the first picture and the clock starts
// with it.
#include "datafile/bytecode_assembler.h"
#include "datafile/writer.h"

#include "shell/frame/fake_frame_clock.h"

#include "core/memory/memory_manager.h"
#include "core/runtime/message_pump.h"
#include "gfx/textures/render_target_stack.h"
#include "gfx/textures/surfaces.h"
#include "gfx/textures/texture_table.h"
#include "io/video/video_playback.h"
#include "shell/startup/game_code_text.h"
#include "shell/startup/startup.h"
#include "shell/window/main_window.h"

#include "data_file_image.h"
#include "platform/video/video_clip_files.h"
#include "shell/startup/probe_file.h"
#include "shell/startup/runner_child_test.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

namespace {

constexpr int32_t VideoCapturedFrame = 8;
constexpr int32_t VideoLastFrame = 600;

const std::string kVideoCreateEvent = PushText("clip.mkv") + "call.i video_open 1\npopz.v\n";

// if (array_get(v = video_draw(), 0) == 0) draw_surface(array_get(v, 1), 0, 0)
const std::string kVideoDrawEvent =
    "call.i video_draw 0\npop.v.v self.v\n" + PushInt(0) + "push.v self.v\ncall.i array_get 2\n" + PushInt(0) +
    "set.v.v eq\nbf skip\n" + PushInt(0) + PushInt(0) + PushInt(1) + "push.v self.v\ncall.i array_get 2\n"
    "call.i draw_surface 3\npopz.v\nskip:\n";

// show "video event <type>"; on "video_end" the game ends.
const std::string kAsyncEvent =
    PushText("type") + "push.v builtin.async_load\ncall.i ds_map_find_value 2\npop.v.v self.t\n"
    "push.v self.t\npush.s \"video event {0}\"\nconv.s.v\ncall.i string 2\ncall.i $PRINT 1\npopz.v\n"
    "push.v self.t\n" + PushText("video_end") + "set.v.v eq\nbf going\ncall.i game_end 0\npopz.v\ngoing:\n";

// Read by the player's thread through the clock.
std::atomic<int32_t> FramesDrawn = 0;

// One picture of the clip per frame.
int64_t VideoFrameClock() { return int64_t(FramesDrawn.load()) * 333333; }

// Waits for the player's thread, never for the clock, which only the frames move.
void AwaitFirstPicture()
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (Video_GetWidth() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void CaptureVideo()
{
    const int32_t width = GR_Surface_GetWidth(ApplicationSurfaceId), height = GR_Surface_GetHeight(ApplicationSurfaceId);
    D3DTexture* native = GR_Texture_GetNative(GR_Surface_GetTexture(ApplicationSurfaceId));
    uint32_t* pixels = native != nullptr ? GR_Texture_ReadPixels(native, 0, 0, width, height) : nullptr;
    std::ofstream lines(ProbeFile());
    if (pixels == nullptr || width < 64 || height < 48) return;
    lines << pixels[size_t(10) * size_t(width) + 20] << "\n";
    MemoryManager_Free(pixels);
}

void VideoFrame()
{
    if (FramesDrawn == 0) {
        FakeFrameClock::Install();
        AwaitFirstPicture();
    }
    MainLoopPass();
    ++FramesDrawn;
    if (FramesDrawn == VideoCapturedFrame) CaptureVideo();
    if (FramesDrawn < VideoLastFrame) return;
    PostQuitToMainWindow();
    PumpMessages();
}

class VideoGameTest : public RunnerChildTest {
protected:
    VideoGameTest() : RunnerChildTest("ZOROVE_VIDEO_GAME_TEST_FOLDER") {}
};

}  // namespace

TEST_F(VideoGameTest, AGamePlaysAClipToItsEnd)
{
    datafile::Game game = datafile::MinimalGame();
    for (const auto& [type, subtype, name, text] :
         {std::tuple{0, 0, "create_event", &kVideoCreateEvent}, std::tuple{8, 0, "draw_event", &kVideoDrawEvent},
          std::tuple{7, 70, "async_video_event", &kAsyncEvent}}) {
        const uint32_t code = datafile::AddAssembledCode(game, name, *text);
        game.objects[0]->events.push_back({.type = type, .subtype = subtype, .codeIndex = code});
    }
    WriteImageFile(folder / "game.win", datafile::WriteDataFile(game));
    std::filesystem::copy_file(ClipPath("colours.mkv"), folder / "clip.mkv",
                               std::filesystem::copy_options::overwrite_existing);
    ProbeFile() = folder / "probe.txt";
    RunnerPhases phases = StartupPhases;
    phases.runFrame = VideoFrame;
    EXPECT_EXIT(
        {
            Video_SetClock(VideoFrameClock);
            RunRunner({"-game", (folder / "game.win").string()}, phases);
        },
        testing::ExitedWithCode(0), "");

    const std::string debug = Read("debug.txt");
    const size_t start = debug.find("video event video_start"), end = debug.find("video event video_end");
    ASSERT_NE(start, std::string::npos) << debug;
    ASSERT_NE(end, std::string::npos) << debug;
    EXPECT_LT(start, end);
    std::ifstream probe(folder / "probe.txt");
    uint32_t pixel = 0;
    ASSERT_TRUE(probe >> pixel) << debug;
    const int r = int(pixel & 0xFF), g = int(pixel >> 8 & 0xFF), b = int(pixel >> 16 & 0xFF);
    bool known = false;
    for (const ClipColour& colour : kClipColours)
        known = known || (std::abs(r - colour.r) <= 3 && std::abs(g - colour.g) <= 3 && std::abs(b - colour.b) <= 3);
    EXPECT_TRUE(known) << r << "," << g << "," << b;
}
