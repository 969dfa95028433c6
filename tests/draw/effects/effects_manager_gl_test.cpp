// The effects manager's pool of temporary surfaces on OpenGL, headless: reuse by size, release,
// the sweep of the effects step and the reset at game end.
#include "draw/effects/effects_manager.h"
#include "error_capture.h"
#include "gfx/support/gl_graphics_support.h"
#include "gfx/textures/d3d_texture.h"
#include "gfx/textures/surface_stack.h"
#include "gfx/textures/surfaces.h"
#include "rooms/rooms/room.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

class GlTempSurfaces : public GlGraphicsTest<32, true> {
protected:
    void TearDown() override
    {
        Surface_UnwindStack();
        FX_EndGame();
        GR_Surface_FreeAll();
        GlGraphicsTest::TearDown();
    }

    CRoom room_;
};

TEST_F(GlTempSurfaces, ASurfaceIsHandedOnOnlyOnceReleasedAndOnlyAtItsSize)
{
    int32_t first = FX_AcquireTempSurface(16, 8);
    int32_t second = FX_AcquireTempSurface(16, 8);
    ASSERT_GE(first, 0);
    ASSERT_GE(second, 0);
    EXPECT_NE(first, second);
    FX_ReleaseTempSurface(first);
    EXPECT_EQ(FX_AcquireTempSurface(16, 8), first);
    FX_ReleaseTempSurface(second);
    int32_t other = FX_AcquireTempSurface(8, 16);
    EXPECT_NE(other, second);
    FX_Step(&room_);
    EXPECT_EQ(FX_AcquireTempSurface(16, 8), second);  // a frame later
}

TEST_F(GlTempSurfaces, AReleasedSurfaceIsFreedByTheThirdStepAfterItsRelease)
{
    int32_t surface = FX_AcquireTempSurface(16, 16);
    FX_ReleaseTempSurface(surface);
    FX_Step(&room_);
    FX_Step(&room_);
    EXPECT_TRUE(GR_Surface_Exists(surface));
    FX_Step(&room_);
    EXPECT_FALSE(GR_Surface_Exists(surface));
    FX_Step(nullptr);  // no room: no step
}

TEST_F(GlTempSurfaces, SurfacesInUseStayAndGameEndFreesThemAll)
{
    int32_t used = FX_AcquireTempSurface(16, 16);
    for (int i = 0; i < 5; ++i) FX_Step(&room_);
    EXPECT_TRUE(GR_Surface_Exists(used));
    testing::internal::CaptureStdout();
    FX_ReleaseTempSurface(used);
    FX_ReleaseTempSurface(used);
    EXPECT_NE(testing::internal::GetCapturedStdout(), "");
    FX_EndGame();
    EXPECT_FALSE(GR_Surface_Exists(used));
    EXPECT_NE(FX_AcquireTempSurface(16, 16), used);
}

// A released surface that the game still holds on the surface stack: the step that frees it pops
// or unbinds it when it is only the current target; while a level below saves it the free is
// refused with the one message, the pool keeps it, and the first step after the game's pops let
// go frees it. Either way no texture record outlives it.
TEST_F(GlTempSurfaces, AReleasedSurfaceTheStackHoldsIsFreedWholeOrKeptWhole)
{
    struct Held {
        const char* how;
        std::vector<std::pair<int32_t, int32_t>> pushes;  // slot, which surface (0 is the pool's)
        bool saved;
    };
    const Held cases[] = {
        {"the target of slot 0", {{0, 0}}, false},
        {"set in slot 1 inside another's level", {{0, 1}, {1, 0}}, false},
        {"saved one level down", {{0, 0}, {0, 1}}, true},
        {"pushed twice", {{0, 0}, {0, 0}}, true},
    };
    const ErrorsShown shown;
    for (const Held& held : cases) {
        SCOPED_TRACE(held.how);
        const int32_t records = D3DTexture_Count();
        const int32_t ids[2] = {FX_AcquireTempSurface(8, 8), GR_Surface_Create(8, 8, -1)};
        for (const auto& [slot, which] : held.pushes) ASSERT_TRUE(Surface_PushTarget(slot, ids[which]));
        FX_ReleaseTempSurface(ids[0]);
        std::string printed;
        for (int step = 0; step < 3; ++step) printed += ErrorsOf([&] { FX_Step(&room_); });
        EXPECT_EQ(GR_Surface_Exists(ids[0]), held.saved);
        if (held.saved) {
            EXPECT_TRUE(ShowsError(printed, "Cannot free this surface - call surface_reset_target before calling "
                                            "surface_free\n")) << printed;
            EXPECT_EQ(Surface_StackDepth(), int(held.pushes.size()));
        } else {
            EXPECT_EQ(printed, "");
            EXPECT_FALSE(Surface_IsOnStack(ids[0]));
        }
        EXPECT_EQ(ErrorsOf([&] {
            while (Surface_StackDepth() > 0) Surface_PopTarget();
            FX_Step(&room_);
            GR_Surface_Free(ids[1], false);
        }),
            "");
        EXPECT_FALSE(GR_Surface_Exists(ids[0]));
        EXPECT_EQ(D3DTexture_Count(), records);
    }
}

}  // namespace
