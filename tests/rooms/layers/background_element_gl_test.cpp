// On OpenGL, a background layer without a sprite fills the whole target with its colour, whatever
// the view, and a stretched background covers the room, not the view.
#include "gfx/support/gl_graphics_support.h"
#include "gfx/support/texel_sprite.h"

#include "gfx/batch/render_target_clear.h"
#include "gfx/textures/texture_table.h"
#include "rooms/layers/layer.h"
#include "rooms/layers/layer_draw.h"
#include "sprites/table/sprite.h"
#include "sprites/table/sprite_table.h"

namespace {

constexpr uint32_t kBackgroundBlack = 0xFF000000u;

class BackgroundElement : public GlGraphicsTest<32, true> {
protected:
    void TearDown() override
    {
        VertexBuilder_EndFrame();
        Sprite_FreeAll();
        GR_Texture_FreeAll();
        GlGraphicsTest::TearDown();
    }

    // A 4 x 4 sprite of one colour at slot 0.
    static void MakeSprite(uint32_t colour) { TestSprite_FromTexels(4, std::vector<uint32_t>(16, colour)); }

    LayerBackground background;
    LayerBackgroundElement element;
    RoomLayer layer;
};

}  // namespace

TEST_F(BackgroundElement, WithoutASpriteTheColourFillsTheTarget)
{
    GR_Clear(kBackgroundBlack, 1.0f, 0, ClearFlag_Colour);
    GR_SetView2D(100, 100, 8, 8, 0);  // a view that sees none of the target's pixels as room
    background.sprite = -1;
    background.blend = 0x00FF00;
    element.background = &background;
    DrawBackgroundElement({100, 100, 108, 108}, layer, element, 640, 480);
    const std::vector<uint32_t> pixels = Pixels();
    for (const auto& [x, y] : {std::pair{0u, 0u}, {31u, 0u}, {16u, 16u}, {0u, 31u}, {31u, 31u}})
        EXPECT_EQ(At(pixels, x, y), 0xFF00FF00u) << x << ", " << y;
}

TEST_F(BackgroundElement, AStretchedBackgroundCoversTheRoomNotTheView)
{
    MakeSprite(0xFFFF0000u);
    GR_Clear(kBackgroundBlack, 1.0f, 0, ClearFlag_Colour);
    GR_SetView2D(0, 0, 32, 32, 0);
    background.sprite = 0;
    background.stretch = true;
    element.background = &background;
    DrawBackgroundElement({0, 0, 32, 32}, layer, element, 16, 8);  // a room of 16 x 8
    const std::vector<uint32_t> pixels = Pixels();
    EXPECT_EQ(At(pixels, 2, 2), 0xFFFF0000u);
    EXPECT_EQ(At(pixels, 14, 6), 0xFFFF0000u);
    EXPECT_EQ(At(pixels, 20, 4), kBackgroundBlack) << "right of the room";
    EXPECT_EQ(At(pixels, 4, 12), kBackgroundBlack) << "below the room";
}
