// The splash drawn for real: a 400 x 400 "splash.png" beside the game, fitted into an 800 x 480
// frame under the offscreen driver and read back from the back buffer.
#include "shell/startup/splash.h"

#include "gfx/batch/render_target_clear.h"
#include "gfx/state/render_state_manager.h"
#include "gfx/support/graphics_test_support.h"
#include "gfx/textures/texture_table.h"
#include "io/sandbox/sandbox_folders_fixture.h"
#include "platform/window/sdl_gl_window.h"
#include "sprites/pixel_colours.h"

#include <png.h>

#include <vector>

namespace {

// Fitting the square into the frame scales it by 480 / 400 = 1.2 to 480 x 480, which leaves
// margins of (800 - 480) / 2 = 160 pixels: the image covers x from 160 up to 640.
constexpr int32_t kWidth = 800, kHeight = 480, kSide = 400;

class SplashDraw : public SandboxFolders {
protected:
    void SetUp() override
    {
        SandboxFolders::SetUp();
        ResetGraphicsState();
        window_ = SdlGlWindow_Create("splash test", kWidth, kHeight, {});
        ASSERT_NE(window_, nullptr);
        GR_Display.renderTarget = GR_Display.savedWindowed = {kWidth, kHeight};
        ::testing::internal::CaptureStdout();
        GR_D3D_Init(window_, kWidth, kHeight, 0);
        ::testing::internal::GetCapturedStdout();
        ASSERT_NE(GR_D3D_Device, nullptr);
    }

    // Undoes SetUp from the inside out: textures, then the graphics layer, then the window, and
    // the sandbox folders last.
    void TearDown() override
    {
        Splash_Draw(-1);
        GR_Texture_FreeAll();
        GR_Shutdown();
        GR_Display.windowHandle = nullptr;  // the device kept the window, which goes now
        SdlGlWindow_Destroy(window_);
        SandboxFolders::TearDown();
    }

    // A failed ASSERT here returns from this helper alone, so the tests check Splash_IsAvailable
    // themselves before they draw.
    void WriteRedSplash() const
    {
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        image.width = kSide;
        image.height = kSide;
        image.format = PNG_FORMAT_RGBA;
        std::vector<uint32_t> pixels(size_t(kSide) * kSide, Red);
        ASSERT_TRUE(png_image_write_to_file(&image, (game / "splash.png").c_str(), 0, pixels.data(), 0, nullptr));
    }

    SdlGlWindow* window_ = nullptr;
};

TEST_F(SplashDraw, TheImageFillsTheMiddleSquareAndTheMarginsKeepTheClear)
{
    // Asked before the file exists as well, so an early "no" must not be remembered once the image
    // is there.
    EXPECT_FALSE(Splash_IsAvailable());
    WriteRedSplash();
    ASSERT_TRUE(Splash_IsAvailable());
    GR_BeginFrame();
    GR_Clear(Black, 1.0f, 0, ClearFlag_Colour);
    Splash_Draw(0);
    // Sends the batched vertices to the device, so that the pixels read below include the splash.
    VertexBuilder_Flush();
    // The points near the edges at 160 and 640 keep two or three pixels away from them, clear of
    // any blending by the filter.
    for (int32_t x : {162, 400, 637}) EXPECT_EQ(GR_ReadBackBufferPixel(x, 240), Red) << x;
    for (int32_t x : {10, 157, 643, 790}) EXPECT_EQ(GR_ReadBackBufferPixel(x, 240), Black) << x;
    // Unscaled and centred, the image would start only at row 40, so red in row 2 shows the
    // enlargement.
    EXPECT_EQ(GR_ReadBackBufferPixel(400, 2), Red) << "the full height";
}

// The splash is shown filtered and leaves the game's texture filters as they were.
TEST_F(SplashDraw, ShowingTheSplashGivesTheTextureFiltersBack)
{
    WriteRedSplash();
    // With no splash to show, the filters might stay untouched and the checks below would prove
    // nothing.
    ASSERT_TRUE(Splash_IsAvailable());
    RenderStates.SetSamplerState(0, SamplerState_MagFilter, 0);
    RenderStates.SetSamplerState(3, SamplerState_MinFilter, 0);
    Splash_Show();
    EXPECT_EQ(RenderStates.GetSamplerState(0, SamplerState_MagFilter), 0);
    EXPECT_EQ(RenderStates.GetSamplerState(3, SamplerState_MinFilter), 0);
}

}  // namespace
