// A shown virtual key drawn for real in the main window under the offscreen driver and read back:
// an opaque white rectangle where the key lies, the clear around it.
#include "shell/input/virtual_keys.h"

#include "draw/frame/gui_settings.h"
#include "gfx/batch/render_target_clear.h"
#include "gfx/support/graphics_test_support.h"
#include "shell/window/window_test_support.h"
#include "sprites/pixel_colours.h"

namespace {


class VirtualKeyDraw : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        ResetGraphicsState();
        // Set before the device is created, with the size passed to it, so display record and back
        // buffer agree.
        GR_Display.renderTarget = GR_Display.savedWindowed = {kWidth, kHeight};
        ::testing::internal::CaptureStdout();
        GR_D3D_Init(PlatformWindow_GlWindow(MainWindow.handle), kWidth, kHeight, 0);
        ::testing::internal::GetCapturedStdout();
        ASSERT_NE(GR_D3D_Device, nullptr);
        // Default GUI settings, so no GUI size from another test scales the key.
        GuiSettings = GuiSettingsRecord{};
    }
    void TearDown() override
    {
        // The device was made on the base's window, so it goes before the base is torn down.
        GR_Shutdown();
        WindowTest::TearDown();
    }
};

TEST_F(VirtualKeyDraw, AShownKeyIsAWhiteRectangle)
{
    VirtualKey* key = VirtualKeys_FindFree();
    ASSERT_NE(key, nullptr);
    *key = VirtualKey{.flags = VirtualKey_InUse | VirtualKey_Shown, .id = key->id, .left = 40, .top = 20, .right = 100,
                      .bottom = 60, .width = 60, .height = 40, .key = 65};
    // The first record is marked in use by now, so the search gives another one.
    VirtualKey* hidden = VirtualKeys_FindFree();
    *hidden = VirtualKey{.flags = VirtualKey_InUse, .id = hidden->id, .left = 200, .top = 100, .right = 260, .bottom = 160};
    GR_BeginFrame();
    GR_Clear(Black, 1.0f, 0, ClearFlag_Colour);
    GR_SetView2D(0, 0, float(kWidth), float(kHeight), 0);
    VirtualKeys_Draw();
    // Drawing only batches vertices; without the flush the pixels read back would still be the
    // clear colour.
    VertexBuilder_Flush();
    // The key covers x 40 to 100 and y 20 to 60. The points are its centre, one to its left, one
    // below it and the centre of the hidden key.
    EXPECT_EQ(GR_ReadBackBufferPixel(70, 40), White);
    EXPECT_EQ(GR_ReadBackBufferPixel(30, 40), Black);
    EXPECT_EQ(GR_ReadBackBufferPixel(70, 70), Black);
    EXPECT_EQ(GR_ReadBackBufferPixel(230, 130), Black) << "a hidden key is not drawn";
}

}  // namespace
