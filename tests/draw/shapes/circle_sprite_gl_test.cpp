// The circle image on OpenGL, headless: one 64 x 64 frame of a filled circle in the draw colour,
// drawn into a surface that is gone afterwards, also when it could not be bound.
#include "gfx/support/gl_graphics_support.h"

#include "draw/shapes/circle_sprite.h"
#include "gfx/batch/render_target_clear.h"
#include "gfx/state/draw_state.h"
#include "gfx/textures/bitmap.h"
#include "gfx/textures/bitmap32.h"
#include "gfx/textures/render_target_stack.h"
#include "gfx/textures/surface_stack.h"
#include "gfx/textures/surfaces.h"
#include "gfx/textures/texture_table.h"
#include "sprites/table/sprite.h"
#include "sprites/table/sprite_table.h"

#include "error_capture.h"

namespace {

// The window-sized target at level 0 of the device stack, as the frame leaves it.
class GlCircleImage : public GlGraphicsTest<32, true> {
protected:
    void SetUp() override
    {
        GlGraphicsTest::SetUp();
        // The base set-up has to come first, since making a render target needs the device it
        // prepares.
        screen_ = D3DTexture_CreateRenderTarget(kSize, kSize);
        RenderTargetStack_SetTarget(0, screen_);
        GR_SetViewport(0, 0, kSize, kSize);
        GR_Draw_SetCirclePrecision(24);
    }

    void TearDown() override
    {
        GR_DrawColour = savedColour_;
        Sprite_FreeAll();
        GR_Surface_FreeAll();
        Surface_ResetStack();
        // The stack lets go of the target before it is freed on the next line, and the base
        // tear-down runs last because the frees still need the device.
        RenderTargetStack_Reset();
        D3DTexture_Free(screen_);
        GR_Texture_FreeAll();
        GlGraphicsTest::TearDown();
    }

    static uint32_t PixelOf(const CSprite& sprite, int32_t x, int32_t y)
    {
        int32_t bytes = 0;
        // Pixels are stored row by row, one 32-bit word each, with alpha in the top byte and red
        // in the lowest. Opaque red therefore reads 0xFF0000FF.
        return sprite.bitmaps[0]->GetPixelData(&bytes)[y * sprite.bitmaps[0]->GetWidth() + x];
    }

    D3DTexture* screen_ = nullptr;
    // Read when the fixture is constructed, before a test changes the global draw colour, so that
    // TearDown can put it back.
    uint32_t savedColour_ = GR_DrawColour;
};

}  // namespace

TEST_F(GlCircleImage, OneFrameOfAFilledCircleInTheDrawColour)
{
    const int32_t index = Sprite_CreateEmpty();
    GR_Draw_SetColor(0x0000FF);  // red
    ASSERT_EQ(Sprite_SetCircleImage(index), index);

    const CSprite& sprite = *Sprite_GetByIndex(index);
    EXPECT_EQ(sprite.width, 64);
    EXPECT_EQ(sprite.height, 64);
    EXPECT_EQ(sprite.frameCount, 1);
    ASSERT_EQ(sprite.bitmapCount, 1);
    EXPECT_EQ(PixelOf(sprite, 32, 32), 0xFF0000FFu);
    // This pixel lies 22 to the left of the centre, so the circle has to be filled well beyond its
    // middle.
    EXPECT_EQ(PixelOf(sprite, 10, 32), 0xFF0000FFu);
    EXPECT_EQ(PixelOf(sprite, 0, 0) >> 24, 0u) << "outside the circle stays transparent";
    EXPECT_EQ(PixelOf(sprite, 63, 63) >> 24, 0u);
    EXPECT_TRUE(sprite.precise);
    // Both stacks are back at their base, so the circle's surface is no longer the target that
    // later drawing goes to.
    EXPECT_EQ(Surface_StackDepth(), 0);
    EXPECT_EQ(RenderTargetStack_Level(), 0);
    // A new surface gives an id to count up to; any surface left over from the circle under a
    // lower id would still exist.
    const int32_t next = GR_Surface_Create(4, 4, -1);
    for (int32_t id = 0; id < next; ++id) EXPECT_FALSE(GR_Surface_Exists(id)) << "the circle's surface is freed";
}

TEST_F(GlCircleImage, AMissingSpriteGetsNoSurface)
{
    const int32_t before = GR_Surface_Create(4, 4, -1);
    EXPECT_EQ(Sprite_SetCircleImage(7), -1);
    // Ids are handed out in sequence, so a surface made for the missing sprite would have taken
    // before + 1.
    EXPECT_EQ(GR_Surface_Create(4, 4, -1), before + 1);
}

TEST_F(GlCircleImage, ASurfaceThatCannotBeBoundIsFreed)
{
    const int32_t index = Sprite_CreateEmpty();
    const int32_t holder = GR_Surface_Create(4, 4, -1);
    // Fills every level of the surface stack, so that the circle's own push is the one that fails.
    for (int level = 0; level < kSurfaceStackLevels; ++level) ASSERT_TRUE(Surface_PushTarget(0, holder));
    int32_t result = 0;
    const std::string printed = ErrorsOf([&] { result = Sprite_SetCircleImage(index); });
    EXPECT_EQ(result, -1);
    EXPECT_TRUE(Mentions(printed, "Surface stack is full")) << printed;
    // The circle's surface would be the next one after the holder, and the failed bind must not
    // leave it behind.
    EXPECT_FALSE(GR_Surface_Exists(holder + 1));
    // The depth is unchanged: a call whose push failed must not pop a level that belongs to its
    // caller.
    EXPECT_EQ(Surface_StackDepth(), kSurfaceStackLevels);
    EXPECT_EQ(Sprite_GetByIndex(index)->frameCount, 0);
}
