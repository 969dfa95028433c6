// The 3D module's own flushes on OpenGL, headless: draw_texture_flush keeps a surface's pixels and
// tells the debugger link only when the game allows it; draw_flush draws what the batch holds.
#include "core/consoles/debug_messages.h"
#include "gfx/batch/render_target_clear.h"
#include "gfx/support/builtin_call_support.h"
#include "gfx/support/gl_graphics_support.h"
#include "gfx/textures/bitmap.h"
#include "gfx/textures/render_target_stack.h"
#include "gfx/textures/surface_stack.h"
#include "gfx/textures/surfaces.h"

#include <memory>

namespace {

class GlFlushes : public GlGraphicsTest<32, true> {
protected:
    void SetUp() override
    {
        GlGraphicsTest::SetUp();
        RegisterModules();
        screen_ = D3DTexture_CreateRenderTarget(kSize, kSize);
        RenderTargetStack_SetTarget(0, screen_);
        GR_SetViewport(0, 0, kSize, kSize);
        DebugMessages.clear();
    }
    // The globals are cleared first, whatever point the test reached. The render target stack was
    // given screen_, so it is reset before that texture is freed, and the base class goes last
    // because these objects were made on its graphics.
    void TearDown() override
    {
        NewRuntime = false;
        LoadedGameHeader.debuggingDisabled = false;
        DebugMessages.clear();
        GR_Surface_FreeAll();
        Surface_ResetStack();
        RenderTargetStack_Reset();
        D3DTexture_Free(screen_);
        GlGraphicsTest::TearDown();
    }

    // Copies a single pixel out of a surface. A failed read gives 0, which cannot be mistaken for
    // the opaque red the test expects.
    static uint32_t SurfacePixel(int32_t id)
    {
        std::unique_ptr<TBitmap> bitmap(GR_Surface_ReadToBitmap(id, 1, 1, 1, 1));
        if (!bitmap) return 0;
        uint8_t* rows = nullptr;
        int32_t stride = 0;
        bitmap->Lock(0, &rows, &stride);
        return *reinterpret_cast<const uint32_t*>(rows);
    }

    D3DTexture* screen_ = nullptr;
};

TEST_F(GlFlushes, ATextureFlushKeepsSurfacesAndTellsTheDebuggerWhenAllowed)
{
    int32_t surface = GR_Surface_Create(4, 4, -1);
    ASSERT_TRUE(Surface_PushTarget(0, surface));
    GR_Clear(Rgba(255, 0, 0, 255), 1.0f, 0, ClearFlag_Colour);
    ASSERT_TRUE(Surface_PopTarget());
    ASSERT_EQ(SurfacePixel(surface), Rgba(255, 0, 0, 255));
    // A message needs both the new runtime and a header that permits debugging. Of the three
    // flushes, the first meets both, the second has debugging disabled, and the third permits
    // debugging again but runs as the old runtime, so the count stays at 1.
    NewRuntime = true;
    EXPECT_EQ(Builtin("draw_texture_flush", {}).result.real, 0.0);
    EXPECT_EQ(SurfacePixel(surface), Rgba(255, 0, 0, 255));
    // The test must stop here if the list is empty, as back() would then be undefined.
    ASSERT_EQ(DebugMessages.size(), 1u);
    EXPECT_EQ(DebugMessages.back().kind, 4);
    EXPECT_EQ(DebugMessages.back().text, "Flushed all textures");
    LoadedGameHeader.debuggingDisabled = true;
    Builtin("draw_texture_flush", {});
    NewRuntime = false;
    LoadedGameHeader.debuggingDisabled = false;
    Builtin("draw_texture_flush", {});
    EXPECT_EQ(DebugMessages.size(), 1u);
}

}  // namespace
