// The effects manager's pool of temporary surfaces on OpenGL, headless: reuse by size, release,
// the sweep of the effects step and the reset at game end.
#include "draw/effects/effects_manager.h"
#include "gfx/support/gl_graphics_support.h"
#include "gfx/textures/surfaces.h"
#include "rooms/rooms/room.h"

#include <gtest/gtest.h>

namespace {

class GlTempSurfaces : public GlGraphicsTest<32, true> {
protected:
    void TearDown() override
    {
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

}  // namespace
