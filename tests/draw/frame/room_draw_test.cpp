// The frame draw's GUI space over the window: letterboxed with the application surface when the
// display keeps its aspect, laid 1:1 and scaled in maximise mode.
#include "gfx/support/graphics_test_support.h"

#include "core/builtins/builtin_function_table.h"
#include "draw/frame/gui_settings.h"
#include "draw/frame/room_draw.h"
#include "gfx/state/render_state_manager.h"
#include "gfx/textures/render_target_stack.h"
#include "gfx/textures/surface_stack.h"
#include "gfx/textures/surfaces.h"
#include "gfx/textures/texture_table.h"

#include "error_capture.h"

namespace {

class GuiTransform : public RecordingGraphics {
protected:
    void SetUp() override
    {
        RecordingGraphics::SetUp();
        GR_Display.swapChain = {1000, 500};
        ApplicationSurfaceId = GR_Surface_Create(640, 480, -1);
        ApplicationSurfaceWidth = 640;
        ApplicationSurfaceHeight = 480;
    }

    void TearDown() override
    {
        GR_Surface_FreeAll();
        ApplicationSurfaceId = kNoApplicationSurface;
        ApplicationSurfaceWidth = ApplicationSurfaceHeight = -1;
        GuiSettings = {};
        GR_Display = GraphicsDisplay{};
        RecordingGraphics::TearDown();
    }

    // The GUI position of a window pixel.
    static std::pair<float, float> GuiOf(const Matrix& inverse, float x, float y)
    {
        return {x * inverse.m[0] + inverse.m[12], y * inverse.m[5] + inverse.m[13]};
    }

    Matrix view{}, inverse{};
    float scaleX = 0, scaleY = 0, offsetX = 0, offsetY = 0;
};

}  // namespace

TEST_F(GuiTransform, KeepingTheAspectLetterboxesTheGuiWithTheApplicationSurface)
{
    ASSERT_GE(ApplicationSurfaceId, 0);
    GR_Display.keepAspect = true;
    GUI_ComputeTransform(view, inverse, scaleX, scaleY, offsetX, offsetY);
    const float pictureWidth = 640.0f / 480.0f * 500.0f;  // 666.67, from x 166.67
    EXPECT_FLOAT_EQ(scaleX, pictureWidth / 640.0f);
    EXPECT_FLOAT_EQ(scaleY, 500.0f / 480.0f);
    const auto [left, top] = GuiOf(inverse, (1000.0f - pictureWidth) / 2, 0);
    EXPECT_NEAR(left, 0, 1e-3);
    EXPECT_NEAR(top, 0, 1e-3);
    GR_Display.keepAspect = false;
    GUI_ComputeTransform(view, inverse, scaleX, scaleY, offsetX, offsetY);
    EXPECT_FLOAT_EQ(scaleX, 1000.0f / 640.0f);
    EXPECT_FLOAT_EQ(offsetX, -500.0f);
}

TEST_F(GuiTransform, MaximiseLaysTheGuiOverTheWindowAtItsScale)
{
    GuiSettings.maximise = true;
    GuiSettings.scaleX = GuiSettings.scaleY = 2;
    GUI_ComputeTransform(view, inverse, scaleX, scaleY, offsetX, offsetY);
    const auto [left, top] = GuiOf(inverse, 0, 0);
    EXPECT_FLOAT_EQ(left, 0);
    EXPECT_FLOAT_EQ(top, 0);
    const auto [right, bottom] = GuiOf(inverse, 1000, 500);
    EXPECT_FLOAT_EQ(right, 500);
    EXPECT_FLOAT_EQ(bottom, 250);
    EXPECT_EQ(GUI_GetWidth(), 500);
}

// The transform spreads the GUI size that display_get_gui_width answers over the window: a size
// asked for, the application surface's when none is, and a size of 0 as it stands, whose endless
// scale falls back to the unit one.
TEST_F(GuiTransform, TheGuiSpaceHasTheSizeTheBuiltinsAnswer)
{
    struct Case {
        int32_t width, height;
        int32_t answeredWidth, answeredHeight;
        float scaleX, scaleY;
    };
    const Case cases[] = {
        {500, 250, 500, 250, 2.0f, 2.0f},
        {-1, -1, 640, 480, 1000.0f / 640.0f, 500.0f / 480.0f},
        {0, 0, 0, 0, 1.0f, 1.0f},
        {0, 250, 0, 250, 1.0f, 2.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        GuiSettings.width = c.width;
        GuiSettings.height = c.height;
        GUI_ComputeTransform(view, inverse, scaleX, scaleY, offsetX, offsetY);
        EXPECT_EQ(GUI_GetWidth(), c.answeredWidth);
        EXPECT_EQ(GUI_GetHeight(), c.answeredHeight);
        EXPECT_FLOAT_EQ(scaleX, c.scaleX);
        EXPECT_FLOAT_EQ(scaleY, c.scaleY);
    }
}

TEST_F(GuiTransform, AnUnbalancedSurfaceStackIsReportedAndTheGuiPassesSkipped)
{
    const int32_t surface = GR_Surface_Create(8, 8, -1);
    ASSERT_TRUE(Surface_PushTarget(0, surface));
    const std::string printed = ErrorsOf([] { Draw_Frame(); });
    Surface_ResetStack();
    RenderTargetStack_Reset();  // the push's device level, which no pop took
    EXPECT_TRUE(Mentions(printed, "Unbalanced surface stack. You MUST use surface_reset_target() for each set."))
        << printed;
    EXPECT_FALSE(GR_DrawingGUI);
}

// A frame with the application surface switched off frees it and draws at the window's size; the
// first frame with it on again makes it at the size it had.
TEST_F(GuiTransform, TheApplicationSurfaceComesBackAtItsOldSize)
{
    ASSERT_GE(ApplicationSurfaceId, 0);
    ApplicationSurfaceRememberedWidth = 640;  // what application_surface_enable(false) keeps
    ApplicationSurfaceRememberedHeight = 480;
    ApplicationSurfaceEnabled = false;
    Draw_Frame();
    EXPECT_EQ(ApplicationSurfaceId, kNoApplicationSurface);
    EXPECT_EQ(ApplicationSurfaceWidth, 1000);
    ApplicationSurfaceEnabled = true;
    Draw_Frame();
    ASSERT_TRUE(GR_Surface_Exists(ApplicationSurfaceId));
    EXPECT_EQ(GR_Surface_GetWidth(ApplicationSurfaceId), 640);
    EXPECT_EQ(GR_Surface_GetHeight(ApplicationSurfaceId), 480);
    ApplicationSurfaceRememberedWidth = ApplicationSurfaceRememberedHeight = -1;
}

// The application surface switched off while the game's surface stack still saves it: the frame's
// free is refused whole and the id kept, and the first frame after the game's resets frees it.
TEST_F(GuiTransform, AnApplicationSurfaceTheStackSavesGoesAtTheFirstFrameAfterTheResets)
{
    const int32_t application = ApplicationSurfaceId, other = GR_Surface_Create(8, 8, -1);
    const int32_t texture = GR_Surface_GetTexture(application);
    ASSERT_TRUE(Surface_PushTarget(0, application));
    ASSERT_TRUE(Surface_PushTarget(0, other));
    ApplicationSurfaceEnabled = false;
    const ErrorsShown shown;
    const std::string printed = ErrorsOf([] { Draw_Frame(); });
    EXPECT_TRUE(Mentions(printed, "Cannot free this surface - call surface_reset_target before calling surface_free\n"))
        << printed;
    EXPECT_EQ(ApplicationSurfaceId, application);
    EXPECT_EQ(GR_Surface_GetTexture(application), texture);
    EXPECT_NE(GR_Texture_GetNative(texture), nullptr);
    EXPECT_TRUE(Surface_PopTarget());
    EXPECT_TRUE(Surface_PopTarget());
    EXPECT_EQ(ErrorsOf([] { Draw_Frame(); }), "");
    EXPECT_EQ(ApplicationSurfaceId, kNoApplicationSurface);
    EXPECT_FALSE(GR_Surface_Exists(application));
    EXPECT_EQ(GR_Texture_GetNative(texture), nullptr);
    ApplicationSurfaceEnabled = true;
}

// surface_resize on the application surface leaves the frame in progress its surface; the next
// frame starts with the new size.
TEST_F(GuiTransform, AResizeOfTheApplicationSurfaceWaitsForTheNextFrame)
{
    ApplicationSurface_RequestResize(320, 200);
    EXPECT_EQ(GR_Surface_GetWidth(ApplicationSurfaceId), 640);
    Draw_Frame();
    int32_t width = 0, height = 0;
    EXPECT_FALSE(ApplicationSurface_TakeResize(&width, &height));
    ASSERT_TRUE(GR_Surface_Exists(ApplicationSurfaceId));
    EXPECT_EQ(GR_Surface_GetWidth(ApplicationSurfaceId), 320);
    EXPECT_EQ(GR_Surface_GetHeight(ApplicationSurfaceId), 200);
    EXPECT_EQ(ApplicationSurfaceWidth, 320);
}

// The blit of the application surface turns blending, depth test and the rest off for itself
// only: the game's states hold again for the next frame's draws.
TEST_F(GuiTransform, TheApplicationSurfaceBlitLeavesTheGamesRenderStatesAsTheyWere)
{
    RenderStates.SetRenderState(RenderState_BlendEnable, 1);
    RenderStates.SetRenderState(RenderState_DepthTest, 1);
    DrawApplicationSurface(ApplicationSurfaceId, 0, 0, 1000, 500, true, true);
    EXPECT_EQ(RenderStates.GetRenderState(RenderState_BlendEnable), 1);
    EXPECT_EQ(RenderStates.GetRenderState(RenderState_DepthTest), 1);
}

// A Draw GUI event that sets the GUI size or maximises sees the new GUI space at once.
TEST_F(GuiTransform, GuiSettersDuringTheGuiPassRebuildTheTransformAtOnce)
{
    struct Case {
        const char* title;
        BuiltinFn setter;
        double x, y;
        bool duringPass;
        float windowRight;  // the GUI x of the window's right edge afterwards
    };
    const Case cases[] = {
        {"maximised at 2 in the pass", F_DisplaySetGuiMaximise, 2, 2, true, 500},
        {"maximised at 4 outside the pass waits", F_DisplaySetGuiMaximise, 4, 4, false, 500},
        {"maximised at 4 in the pass", F_DisplaySetGuiMaximise, 4, 4, true, 250},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        RValue result{};
        RValue args[2] = {RValue_Real(c.x), RValue_Real(c.y)};
        GR_DrawingGUI = c.duringPass;
        c.setter(result, nullptr, nullptr, 2, args);
        GR_DrawingGUI = false;
        EXPECT_FLOAT_EQ(1000 * GUI_InverseMatrix[0] + GUI_InverseMatrix[12], c.windowRight);
    }
}
