// The window views: window points to room points through one view, through the topmost view
// under them and for the pointers, room points back to the window, the letterbox bars, the
// application surface's rectangle and the view cull rectangle.
#include "draw/views/window_views.h"

#include "core/data_image/game_header.h"
#include "draw/frame/display_builtins.h"
#include "draw/frame/room_draw.h"
#include "draw/registered_builtin.h"
#include "draw/views/room_mouse.h"
#include "draw/views/room_view.h"
#include "gfx/device/graphics_device.h"
#include "gfx/device/window_pointers.h"
#include "gfx/state/transforms.h"
#include "gfx/textures/surfaces.h"
#include "rooms/rooms/room.h"
#include "shell/frame/room_draw_passes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Serves as both the X and the Y source, so whichever pointer index is asked for, it stands at
// window point (100, 100), which lies inside the ports of view 0 and view 1 alike.
int32_t PointerAt100(int) { return 100; }
int32_t NoPointer(int) { return 0; }

// Filled by CameraMappings before it installs the two callbacks below, which hand out copies of
// them.
float InverseMatrix[16];
float ViewProjectionMatrix[16];
// The copy happens only for id 7, the last argument AddView gives to GR_View_Set. Any other id
// short-circuits to false and leaves m unwritten. The comma expression turns the memcpy into true.
bool InverseOf(int32_t id, float m[16]) { return id == 7 && (std::memcpy(m, InverseMatrix, sizeof InverseMatrix), true); }
bool ViewProjectionOf(int32_t id, float m[16])
{
    return id == 7 && (std::memcpy(m, ViewProjectionMatrix, sizeof ViewProjectionMatrix), true);
}

// A 640 x 480 window, target and application surface without bars, and a 1000 x 800 room whose
// view 0 shows (0, 0, 320, 240) across the whole port and view 1 (500, 500, 100, 100) in the
// port's top-left 200 x 200.
class WindowViewsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RoomDrawPasses_Install();  // the views read the running room's facts through them
        // Taken before the overrides below, since TearDown puts these values back. The
        // initialisers follow the member order of Saved.
        saved = {GR_Display, ApplicationSurfaceWidth, ApplicationSurfaceHeight, NewRuntime};
        GR_Display.window = GR_Display.renderTarget = {640, 480};
        ApplicationSurfaceWidth = 640;
        ApplicationSurfaceHeight = 480;
        GR_Display.keepAspect = false;
        NewRuntime = false;
        PortScale = {};
        // Must come before the AddView calls, which it would otherwise undo; it drops entries left
        // from earlier use.
        GR_Views_Reset();
        room.width = 1000;
        room.height = 800;
        AddView(0, {0, 0, 640, 480}, {0, 0, 320, 240});
        AddView(1, {0, 0, 200, 200}, {500, 500, 100, 100});
        // The room is a member of the fixture and dies with it, so TearDown sets CurrentRoom back
        // to null before the next test.
        CurrentRoom = &room;
    }
    void TearDown() override
    {
        CurrentRoom = nullptr;
        GR_Display = saved.display;
        ApplicationSurfaceWidth = saved.surfaceWidth;
        ApplicationSurfaceHeight = saved.surfaceHeight;
        NewRuntime = saved.newRuntime;
        // The callbacks read this file's matrices, so a later test with NewRuntime set would
        // otherwise map through the camera of CameraMappings.
        GR_Views_SetCameraSource(nullptr, nullptr);
        GR_SetPointerSource(NoPointer, NoPointer);
        GR_Views_Reset();
    }

    struct Rect {
        float x, y, width, height;
    };
    // A view lives in two places: the room's RoomView holds visibility and the surface, the
    // GR_View_Set entry holds the mapping. Calling this again for an index reuses the RoomView and
    // replaces the mapping. GR_View_Clear takes away only the entry.
    void AddView(int32_t index, Rect port, Rect view, float angle = 0)
    {
        if (room.views[index] == nullptr) room.views[index] = new RoomView;
        RoomView& v = *room.views[index];
        v.visible = true;
        GR_View_Set(index, port.x, port.y, port.width, port.height, view.x, view.y, view.width, view.height, angle, 7);
    }

    struct Saved {
        GraphicsDisplay display;
        int32_t surfaceWidth, surfaceHeight;
        bool newRuntime;
    } saved{};
    CRoom room;
};

TEST_F(WindowViewsTest, TopmostViewUnderAPoint)
{
    struct Case {
        const char* what;
        int32_t x, y;
        int32_t roomX, roomY, view;
    };
    // View 1 magnifies by two: 500 + 100 x 100 / 200 = 550. View 0 does too: 300 x 320 / 640 =
    // 150. The last point still maps through view 0, -10 x 320 / 640 = -5, although no view is
    // hit.
    const Case cases[] = {
        {"overlapping views: the higher-numbered wins", 100, 100, 550, 550, 1},
        {"outside view 1's rectangle: view 0", 300, 300, 150, 150, 0},
        {"outside every view: the lowest-numbered mapping, no view", -10, 100, -5, 50, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The sentinel shows that the point was really written, even when no view lies under it.
        WindowPoint point{-99, -99};
        GR_WindowToRoom(c.x, c.y, point);
        EXPECT_EQ(point.x, c.roomX);
        EXPECT_EQ(point.y, c.roomY);
        EXPECT_EQ(GR_View_AtWindowPoint(c.x, c.y), c.view);
    }
}

TEST_F(WindowViewsTest, ViewsDrawnIntoSurfacesAreIgnored)
{
    // View 1 would win at (100, 100), but a view with a surface is passed over, so view 0 answers:
    // 100 x 320 / 640 = 50.
    room.views[1]->surfaceId = 3;
    WindowPoint point{};
    GR_WindowToRoom(100, 100, point);
    EXPECT_EQ(point.x, 50);
    EXPECT_EQ(GR_View_AtWindowPoint(100, 100), 0);

    room.views[0]->visible = false;  // the surface view alone: the room scaled to the target
    GR_WindowToRoom(100, 100, point);
    EXPECT_EQ(point.x, 156);  // 100 x 1000 / 640
    // The quotient is 166.67, so this fallback truncates, while a view's own mapping rounds.
    EXPECT_EQ(point.y, 166);  // 100 x 800 / 480
    EXPECT_EQ(GR_View_AtWindowPoint(100, 100), -1);
}

TEST_F(WindowViewsTest, OneViewMappings)
{
    struct Case {
        const char* what;
        Rect port, view;
        float angle;
        int32_t x, y;
        int32_t roomX, roomY;
    };
    // The first two give 1 x 5 / 2 = 2.5 and 1 + 2.5 = 3.5, ties that go to 2 and 4. With the port
    // offset, x is 10 + (150 - 100) = 60. In the last, the offset (10, 0) from the centre turns
    // into (0, 10).
    const Case cases[] = {
        {"halves round to even", {0, 0, 2, 2}, {0, 0, 5, 5}, 0, 1, 1, 2, 2},
        {"3.5 rounds up to even", {0, 0, 2, 2}, {1, 1, 5, 5}, 0, 1, 1, 4, 4},
        {"port offset", {100, 50, 100, 100}, {10, 20, 100, 100}, 0, 150, 60, 60, 30},
        {"angle 90: the port's centre is the view's", {0, 0, 100, 100}, {0, 0, 100, 100}, 90, 50, 50, 50, 50},
        {"angle 90: right of the centre is below it", {0, 0, 100, 100}, {0, 0, 100, 100}, 90, 60, 50, 50, 60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AddView(2, c.port, c.view, c.angle);
        WindowPoint point{};
        // The view is asked for by index, so views 0 and 1 overlapping the same points don't
        // matter.
        ASSERT_TRUE(GR_View_WindowToRoom(2, c.x, c.y, point));
        EXPECT_EQ(point.x, c.roomX);
        EXPECT_EQ(point.y, c.roomY);
    }
}

TEST_F(WindowViewsTest, UnmappableViewsWriteNothing)
{
    AddView(2, {0, 0, 0, 100}, {0, 0, 100, 100});
    // Only the mapping entry goes; room.views[1] stays and is still visible, so the refusal comes
    // from the entry.
    GR_View_Clear(1);
    struct Case {
        const char* what;
        int32_t index;
    };
    const Case cases[] = {{"empty port", 2}, {"cleared entry", 1}, {"never set", 8}, {"index 32", 32}, {"index -1", -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WindowPoint point{-99, -98};
        EXPECT_FALSE(GR_View_WindowToRoom(c.index, 10, 10, point));
        EXPECT_EQ(point.x, -99);
        EXPECT_EQ(point.y, -98);
    }
    // A target as wide as nothing makes the scale infinite: no view maps and the room fallback
    // writes nothing either.
    GR_Display.renderTarget = {0, 0};
    WindowPoint point{-99, -98};
    EXPECT_FALSE(GR_View_WindowToRoom(0, 10, 10, point));
    // View 1 was cleared above, so no mapping is left and GR_WindowToRoom must take its room
    // fallback.
    GR_View_Clear(0);
    GR_WindowToRoom(10, 10, point);
    EXPECT_EQ(point.x, -99);
}

TEST_F(WindowViewsTest, LetterboxBarsLeftAndRight)
{
    // The 640 x 480 surface fits at scale 1, leaving (800 - 640) / 2 = 80 on each side.
    GR_Display.window = GR_Display.renderTarget = {800, 480};
    GR_Display.keepAspect = true;
    const AppSurfaceRect rect = GR_GetAppSurfaceRect();
    EXPECT_EQ(rect.left, 80);
    EXPECT_EQ(rect.top, 0);
    EXPECT_EQ(rect.right, 720);
    EXPECT_EQ(rect.bottom, 480);

    WindowPoint point{};
    ASSERT_TRUE(GR_View_WindowToRoom(0, 40, 0, point));
    EXPECT_EQ(point.x, -20);  // inside the left bar: left of the port, unclamped
    GR_View_Clear(0);
    GR_View_Clear(1);
    GR_WindowToRoom(40, 0, point);
    EXPECT_EQ(point.x, -62);  // -40 x 1000 / 640, toward zero

    ApplicationSurfaceActive = false;  // bars only while the application surface is drawn
    EXPECT_EQ(GR_GetAppSurfaceRect().left, 0);
    // Set back so that the next check depends on the zero size alone, and because TearDown doesn't
    // restore this flag.
    ApplicationSurfaceActive = true;
    ApplicationSurfaceWidth = ApplicationSurfaceHeight = 0;  // no stored size yet: the window's
    EXPECT_EQ(GR_GetAppSurfaceRect().left, 0);
}

TEST_F(WindowViewsTest, CameraMappings)
{
    NewRuntime = true;
    WindowPoint point{};
    ASSERT_TRUE(GR_View_WindowToRoom(0, 320, 240, point));
    EXPECT_EQ(point.x, 320);  // no camera: the port point
    EXPECT_EQ(point.y, 240);

    std::memset(InverseMatrix, 0, sizeof InverseMatrix);
    // The port centre is (0, 0) to the matrix and so lands on the translation (100, 200). The
    // bottom-right corner is (1, 1), giving 100 + 50 = 150 and 200 + 50 = 250.
    InverseMatrix[0] = InverseMatrix[5] = 50;
    InverseMatrix[12] = 100;
    InverseMatrix[13] = 200;
    std::memset(ViewProjectionMatrix, 0, sizeof ViewProjectionMatrix);
    // Not the inverse of the matrix above, so each direction is checked by itself. Room x 50
    // becomes 0.5, and (0.5 + 1) / 2 x 640 = 480; y 0 stays at the middle, 240.
    ViewProjectionMatrix[0] = ViewProjectionMatrix[5] = 0.01f;
    ViewProjectionMatrix[15] = 1;
    GR_Views_SetCameraSource(ViewProjectionOf, InverseOf);
    ASSERT_TRUE(GR_View_WindowToRoom(0, 320, 240, point));
    EXPECT_EQ(point.x, 100);
    EXPECT_EQ(point.y, 200);
    ASSERT_TRUE(GR_View_WindowToRoom(0, 640, 480, point));
    EXPECT_EQ(point.x, 150);
    EXPECT_EQ(point.y, 250);

    const WindowPoint window = GR_View_RoomToWindow(0, 50, 0);
    EXPECT_EQ(window.x, 480);
    EXPECT_EQ(window.y, 240);
    // The port decides the hit: (300, 300) lies outside view 1's 200 x 200 port.
    EXPECT_EQ(GR_View_AtWindowPoint(100, 100), 1);
    EXPECT_EQ(GR_View_AtWindowPoint(300, 300), 0);
}

TEST_F(WindowViewsTest, RoomToWindow)
{
    // The port is twice the view's size: 100 + 10 x 2 = 120 and 20 x 2 = 40.
    AddView(2, {100, 0, 200, 200}, {0, 0, 100, 100});
    const WindowPoint mapped = GR_View_RoomToWindow(2, 10, 20);
    EXPECT_EQ(mapped.x, 120);
    EXPECT_EQ(mapped.y, 40);
    GR_View_Clear(2);
    // Without an entry the room point itself comes back, with halves rounded to even.
    const WindowPoint unmapped = GR_View_RoomToWindow(2, 10.5f, 11.5f);
    EXPECT_EQ(unmapped.x, 10);
    EXPECT_EQ(unmapped.y, 12);
}

TEST_F(WindowViewsTest, Pointers)
{
    GR_SetPointerSource(PointerAt100, PointerAt100);
    EXPECT_EQ(GR_GetMouseRoomX(0), 550.0f);
    // Pointer indices 10 and -1 give 0 instead of reaching the source, which would answer 100 for
    // either.
    EXPECT_EQ(GR_GetMouseRoomX(10), 0.0f);
    EXPECT_EQ(GR_GetMouseRoomY(-1), 0.0f);
    EXPECT_EQ(GR_View_GetMouseX(0), 50.0f);
    EXPECT_EQ(GR_View_GetMouseY(9), 0.0f);
    CurrentRoom = nullptr;
    EXPECT_EQ(GR_GetMouseRoomX(0), 100.0f);  // no room: the raw window position
}

// The builtins answer through the view asked for, or through the view under the pointer.
TEST_F(WindowViewsTest, ThePointerBuiltinsGoThroughTheViews)
{
    // The static makes registration happen once per process, even when the test is repeated.
    static const bool registered = (DisplayBuiltins_Register(), true);
    (void)registered;
    GR_SetPointerSource(PointerAt100, PointerAt100);
    const auto number = [](const char* name, std::vector<RValue> args) {
        int32_t count = 0;
        return CallBuiltinFunction(RegisteredBuiltin(name, &count), args).real;
    };
    EXPECT_EQ(number("window_view_mouse_get_x", {RValue_Real(0)}), 50.0);
    EXPECT_EQ(number("window_view_mouse_get_y", {RValue_Real(1)}), GR_View_GetMouseY(1));
    EXPECT_EQ(number("window_views_mouse_get_x", {}), 550.0) << "view 1 lies under (100, 100)";
    EXPECT_EQ(number("window_views_mouse_get_y", {}), GR_GetMouseRoomY(0));
}

TEST(ViewCullRect, PaddedUnrotatedAndSwappedAtRightAngles)
{
    // Without rotation each side is pushed out by 0.999: 10 - 0.999 = 9.001 and 20 + 50 + 0.999 =
    // 70.999.
    GR_SetViewCullRect(10, 20, 100, 50, 0);
    EXPECT_FLOAT_EQ(ViewCull.left, 9.001f);
    EXPECT_FLOAT_EQ(ViewCull.bottom, 70.999f);
    // The centre stays at (60, 45) while the half sizes 50 and 25 swap, so x runs 60 ± 25 and y 45
    // ± 50, without the padding.
    GR_SetViewCullRect(10, 20, 100, 50, 90);
    EXPECT_NEAR(ViewCull.left, 35, 1e-4);
    EXPECT_NEAR(ViewCull.right, 85, 1e-4);
    EXPECT_NEAR(ViewCull.top, -5, 1e-4);
    EXPECT_NEAR(ViewCull.bottom, 95, 1e-4);
}

}  // namespace
