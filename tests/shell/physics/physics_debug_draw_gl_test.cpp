// Debug drawing of the physics world on OpenGL under the offscreen driver: the picture of a
// one-metre box in a world of scale 0.1 lands on the ten pixels the body covers, in the library's
// colour for static bodies.
#include "gfx/support/gl_graphics_support.h"

#include "draw/registered_builtin.h"
#include "gfx/batch/render_target_clear.h"
#include "gfx/device/graphics_device.h"
#include "gfx/state/draw_state.h"
#include "motion/physics/physics_test_scene.h"
#include "motion/physics/physics_world.h"
#include "rooms/rooms/room.h"
#include "shell/physics/physics_builtins.h"

namespace {

class GlPhysicsDebugDrawing : public GlGraphicsTest<64, true> {
protected:
    void SetUp() override
    {
        GlGraphicsTest::SetUp();
        GR_WhiteTexture = GR_D3D_WhiteStageTexture;
        Physics_RegisterBuiltins();
        world_ = new CPhysicsWorld(0.1f, 60);
        room_.physicsWorld = world_;
        CurrentRoom = &room_;
    }

    void TearDown() override
    {
        CurrentRoom = nullptr;
        room_.physicsWorld = nullptr;
        delete world_;
        GR_WhiteTexture = nullptr;
        GlGraphicsTest::TearDown();
    }

    CRoom room_;
    CPhysicsWorld* world_ = nullptr;
};

TEST_F(GlPhysicsDebugDrawing, ABoxIsDrawnOnThePixelsItsBodyCovers)
{
    // A static box of half side 0.5 m at (5, 2) m: pixels 45 to 55 across and 15 to 25 down.
    AddBox(world_->Library(), b2_staticBody, 5, 2, 0.5f);
    GR_Clear(0xFF000000u, 1.0f, 0, ClearFlag_Colour);
    int32_t count = 0;
    BuiltinFn draw = RegisteredBuiltin("physics_world_draw_debug", &count);
    ASSERT_EQ(count, 1);
    RValue result = RValue_Real(0);
    RValue flags = RValue_Real(1);
    draw(result, nullptr, nullptr, 1, &flags);
    const std::vector<uint32_t> pixels = Pixels();
    // The library's static colour (0.5, 0.9, 0.5) in bytes, as 0xAABBGGRR.
    constexpr uint32_t Static = 0xFF80E680u;
    for (uint32_t y = 17; y <= 23; ++y) {
        for (uint32_t x = 47; x <= 53; ++x) EXPECT_EQ(At(pixels, x, y), Static) << "inside at " << x << ", " << y;
    }
    for (uint32_t along = 17; along <= 23; ++along) {
        for (uint32_t outside : {42u, 58u}) EXPECT_EQ(At(pixels, outside, along), 0xFF000000u) << "column " << outside;
        for (uint32_t outside : {12u, 28u}) EXPECT_EQ(At(pixels, along + 30, outside), 0xFF000000u) << "row " << outside;
    }
}

}  // namespace
