// The picture the window shows is drawn at the window's own size: the device render target, the
// frame capture and the back buffer all take the game's window size, and the copy to the back
// buffer moves each pixel as it was drawn, so round things stay round and flat art keeps its
// colours.
#include "game/game_run.h"
#include "game/lab_probes.h"

#include "core/memory/memory_manager.h"
#include "core/runtime/runner_state.h"
#include "draw/frame/captured_frame.h"
#include "gfx/device/game_window.h"
#include "gfx/device/graphics_device.h"
#include "gfx/support/gpu_test_support.h"
#include "gfx/textures/render_target_stack.h"
#include "rooms/rooms/room.h"
#include "shell/frame/room_change.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr int32_t WindowWidth = 688, WindowHeight = 387;  // the game's header
constexpr int32_t LookAtFrame = 5;
constexpr int32_t HeartRows = 20;  // the hearts sit above this row, on the fog's black

struct Picture {
    int32_t width = 0, height = 0;
    std::vector<uint32_t> pixels;

    uint32_t At(int32_t x, int32_t y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
    bool Black(int32_t x, int32_t y) const { return (At(x, y) & 0xFFFFFFu) == 0; }
    size_t Colours() const
    {
        std::set<uint32_t> colours;
        for (uint32_t pixel : pixels) colours.insert(pixel & 0xFFFFFFu);
        return colours.size();
    }
};

// What the window shows: the swap chain's back buffer, through a staging copy.
Picture BackBuffer()
{
    Picture picture;
    GpuPtr<GpuTexture2D> backBuffer, staging;
    if (!GpuSucceeded(g_SwapChain->GetBuffer(backBuffer.Out()))) return picture;
    GpuTexture2DDesc desc = backBuffer->Desc();
    desc.usage = GpuUsage_Staging;
    desc.bindFlags = 0;
    if (!GpuSucceeded(GR_D3D_Device->CreateTexture2D(desc, staging.Out()))) return picture;
    if (!GpuSucceeded(GR_D3D_Context->CopySubresourceRegion(staging, 0, 0, backBuffer, nullptr))) return picture;
    GpuMapped mapped = {};
    if (!GpuSucceeded(GR_D3D_Context->Map(staging, GpuMap_Read, &mapped))) return picture;
    picture.width = int32_t(desc.width);
    picture.height = int32_t(desc.height);
    picture.pixels.resize(size_t(desc.width) * desc.height);
    for (uint32_t row = 0; row < desc.height; ++row)
        std::memcpy(&picture.pixels[size_t(row) * desc.width], static_cast<uint8_t*>(mapped.data) + row * mapped.rowPitch,
                    desc.width * 4);
    GR_D3D_Context->Unmap(staging);
    return picture;
}

// The frame the game drew: the device render target.
Picture DrawnFrame()
{
    Picture picture;
    picture.width = GR_GetRenderTargetWidth();
    picture.height = GR_GetRenderTargetHeight();
    uint32_t* pixels = GR_ReadBackBufferPixels(0, 0, picture.width, picture.height);
    if (pixels == nullptr) return Picture{};
    picture.pixels.assign(pixels, pixels + size_t(picture.width) * size_t(picture.height));
    MemoryManager_Free(pixels);
    return picture;
}

// Rows (from the bottom) and columns (from the right) that are black from end to end.
int32_t BlackRowsAtTheBottom(const Picture& picture)
{
    int32_t rows = 0;
    for (int32_t y = picture.height - 1; y >= 0; --y, ++rows) {
        for (int32_t x = 0; x < picture.width; ++x)
            if (!picture.Black(x, y)) return rows;
    }
    return rows;
}

int32_t BlackColumnsAtTheRight(const Picture& picture)
{
    int32_t columns = 0;
    for (int32_t x = picture.width - 1; x >= 0; --x, ++columns) {
        for (int32_t y = 0; y < picture.height; ++y)
            if (!picture.Black(x, y)) return columns;
    }
    return columns;
}

// Writes the facts of the frame the window shows.
void Describe(std::ostream& lines)
{
    const Picture shown = BackBuffer();
    const Picture drawn = DrawnFrame();
    lines << "shown=" << shown.width << "x" << shown.height << "\n";
    lines << "drawn=" << drawn.width << "x" << drawn.height << "\n";
    lines << "same=" << (shown.width == drawn.width && shown.height == drawn.height && shown.pixels == drawn.pixels) << "\n";
    lines << "shown_colours=" << shown.Colours() << "\ndrawn_colours=" << drawn.Colours() << "\n";
    lines << "black_rows=" << BlackRowsAtTheBottom(shown) << "\nblack_columns=" << BlackColumnsAtTheRight(shown) << "\n";
    lines << "drawn_black_rows=" << BlackRowsAtTheBottom(drawn) << "\ndrawn_black_columns=" << BlackColumnsAtTheRight(drawn) << "\n";
    // The lit disc of the fog: the box of every pixel that is not black below the hearts.
    int32_t left = shown.width, right = -1, top = shown.height, bottom = -1;
    for (int32_t y = HeartRows; y < shown.height; ++y) {
        for (int32_t x = 0; x < shown.width; ++x) {
            if (shown.Black(x, y)) continue;
            left = std::min(left, x), right = std::max(right, x);
            top = std::min(top, y), bottom = std::max(bottom, y);
        }
    }
    lines << "disc=" << right - left + 1 << "x" << bottom - top + 1 << "\n";
}

}  // namespace

class WindowPicture : public GameRun {
protected:
    std::map<std::string, std::string> LookAt(const char* room)
    {
        return RunGameInTheLab([room](int32_t frame, std::ostream& lines) {
            if (frame == 1) PendingRoomCode = Room_FindByName(room);
            if (frame < LookAtFrame) return true;
            Describe(lines);
            return false;
        });
    }
};

TEST_F(WindowPicture, TheLabIsDrawnAtTheWindowsSizeAndShownPixelForPixel)
{
    const auto values = LookAt("rm_lab");
    const std::string size = std::to_string(WindowWidth) + "x" + std::to_string(WindowHeight);
    EXPECT_EQ(values.at("drawn"), size) << Output();
    EXPECT_EQ(values.at("shown"), size);
    EXPECT_EQ(values.at("same"), "1") << "the copy to the window moves each pixel as drawn";
    EXPECT_EQ(values.at("shown_colours"), values.at("drawn_colours")) << "no filtered in-between colours";
    const std::string disc = values.at("disc");
    const int32_t width = std::stoi(disc), height = std::stoi(disc.substr(disc.find('x') + 1));
    EXPECT_GT(width, 100) << disc;
    EXPECT_NEAR(width, height, 1) << "the fog's disc is round on the screen: " << disc;
}

TEST_F(WindowPicture, TheOutsideFillsTheWindowWithoutABlackBand)
{
    const auto values = LookAt("rm_outside");
    EXPECT_EQ(values.at("shown"), std::to_string(WindowWidth) + "x" + std::to_string(WindowHeight)) << Output();
    EXPECT_EQ(values.at("black_rows"), "0");
    EXPECT_EQ(values.at("black_columns"), "0");
}

// A new window size reaches the device render target once the display change applies, and the
// outside fills it. The offscreen driver keeps the window's first surface, so the size asked for
// is what counts here, not what that surface holds.
TEST_F(WindowPicture, AResizedWindowIsDrawnAtItsNewSize)
{
    const auto values = RunGameInTheLab([](int32_t frame, std::ostream& lines) {
        if (frame == 1) {
            PendingRoomCode = Room_FindByName("rm_outside");
            GR_Window_SetSize(800, 450);
        }
        if (frame < LookAtFrame + GR_DisplayChangeFrames) return true;
        Describe(lines);
        return false;
    });
    EXPECT_EQ(values.at("drawn"), "800x450") << Output();
    EXPECT_EQ(values.at("drawn_black_rows"), "0");
    EXPECT_EQ(values.at("drawn_black_columns"), "0");
}

TEST_F(WindowPicture, TheFrameCaptureTakesTheWindowsSize)
{
    const std::filesystem::path capture = folder / "frame.pam";
    setenv("ZOROVE_CAPTURE_FRAME", ("2:" + capture.string()).c_str(), 1);
    RunGameInTheLab([&capture](int32_t frame, std::ostream&) { return frame < 60 && !std::filesystem::exists(capture); });
    unsetenv("ZOROVE_CAPTURE_FRAME");
    const CapturedFrame picture = ReadCapturedFrame(capture);
    EXPECT_EQ(picture.width, WindowWidth) << Output();
    EXPECT_EQ(picture.height, WindowHeight);
}
